#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "preferences/PreferencesStoring.h"

namespace kalbex {

// The preference document as the file $XDG_CONFIG_HOME/kalbex/preferences.json (~/.config when the
// variable is unset or not an absolute path), replaced atomically and readable by its owner only.
//
// It never destroys what the user has: a document that exists but cannot be read is left alone
// (every save is refused), only a regular file is written (through a symbolic link, the file it
// names, keeping its mode), and a document too large to parse is moved aside before the first save.
class XdgPreferencesStore : public PreferencesStoring {
  public:
    // Looks up an environment variable; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // Documents above this size are not read: nobody writes a megabyte of settings by hand.
    static constexpr std::uintmax_t maxDocumentSize = 1024 * 1024;

    // Reads the process environment; HOME falls back to the user's home folder in the password
    // database. Removes temporary files an interrupted save of an earlier run left behind.
    XdgPreferencesStore();
    // The process environment as an Environment (HOME as the default constructor reads it).
    static std::optional<std::string> processVariable(const std::string& name);
    explicit XdgPreferencesStore(const Environment& environment);

    // Where the document lives; empty when no configuration folder could be found (nothing loads
    // and every save fails then).
    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> load() const override;
    bool save(const std::string& bytes) override;
    // Moves the document aside as preferences.json.unreadable, or .unreadable.2, .3, … when earlier
    // copies exist (no copy of its bytes is made); writes the bytes under that name when there is
    // no document any more.
    bool preserveUnreadable(const std::string& bytes) override;
    std::optional<std::string> problem() const override { return problem_; }

  private:
    // The file a save replaces: the document, or the regular file its link names. Absent (and
    // problem_ set) when that is not a regular file.
    std::optional<std::filesystem::path> writableTarget();
    bool moveAside(const std::filesystem::path& document);
    void removeStaleTemporaries() const;

    std::filesystem::path path_;
    mutable std::optional<std::string> problem_;
    // A document exists that could not be read: it is never replaced.
    mutable bool locked_ = false;
    // The document is too large to read; it goes aside before the first save.
    mutable bool oversized_ = false;
    // Where the document's link pointed before its file was moved aside; a save creates it anew.
    std::optional<std::filesystem::path> movedLinkTarget_;
};

}  // namespace kalbex
