#pragma once

#include <optional>
#include <string>

namespace kalbex {

// Where the preferences document lives between runs.
class PreferencesStoring {
  public:
    virtual ~PreferencesStoring() = default;
    // The bytes last saved, or absent when nothing (readable) is stored.
    virtual std::optional<std::string> load() const = 0;
    // Replaces the stored bytes; false when they could not be stored (the old ones are kept).
    virtual bool save(const std::string& bytes) = 0;
    // Keeps a copy of stored bytes the program could not read, before a save replaces them, without
    // replacing any earlier copy. False when no copy was kept: the caller then leaves them in place.
    virtual bool preserveUnreadable(const std::string& bytes) {
        (void)bytes;
        return false;
    }
    // What the user should know about the stored document, as a sentence: why an existing document
    // could not be read (the store then keeps it and refuses every save) or why the last save
    // failed. Absent when all is well.
    virtual std::optional<std::string> problem() const { return std::nullopt; }
};

}  // namespace kalbex
