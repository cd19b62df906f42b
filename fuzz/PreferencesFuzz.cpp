// The stored preferences document is whatever bytes the file holds: another version's, a hand edit, a
// half-written one. Every input is read as such a document, and once more as the members a newer
// version left for us to carry along.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzInput.h"
#include "preferences/PreferenceValues.h"
#include "preferences/Preferences.h"
#include "preferences/PreferencesStoring.h"

using namespace kalbex;
using fuzz::require;

namespace {

// Holds the document in memory and keeps no copy of an unreadable one, so that such a document
// must survive the save untouched.
class MemoryStore : public PreferencesStoring {
  public:
    explicit MemoryStore(std::string bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::string> load() const override { return bytes_; }
    bool save(const std::string& bytes) override {
        saved = bytes;
        bytes_ = bytes;
        return true;
    }

    std::optional<std::string> saved;

  private:
    std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::optional<PreferenceValues> decoded = decodePreferences(document);
    const std::string unknown = unknownMembers(document);

    if (decoded) {
        // The parser only lets finite numbers and well-formed text through, so whatever decodes can
        // be written back, and reads back equal.
        const std::optional<std::string> encoded = encodePreferences(*decoded);
        require(encoded.has_value(), "decoded values cannot be encoded");
        require(decodePreferences(*encoded) == decoded, "encode then decode changed the values");

        const std::optional<std::string> carried = encodePreferences(*decoded, unknown);
        require(carried.has_value(), "decoded values cannot be encoded with their unknown members");
        require(decodePreferences(*carried) == decoded, "unknown members changed the values");
        require(unknownMembers(*carried) == unknown, "unknown members were not carried along");
    }

    // Any bytes handed over as unknown members: the document stays ours and keeps what it can.
    const std::optional<std::string> withExtra = encodePreferences(PreferenceValues{}, document);
    require(withExtra.has_value(), "the defaults cannot be encoded next to these members");
    require(decodePreferences(*withExtra) == PreferenceValues{}, "foreign members changed the defaults");
    require(unknownMembers(*withExtra) == unknown, "foreign members were lost or invented");

    // The settings themselves: load, then the save after a change.
    MemoryStore store{std::string(document)};
    Preferences preferences(store);
    PreferenceValues expected = decoded.value_or(PreferenceValues{});
    migrateShortcuts(expected.shortcuts);
    require(preferences.values() == expected, "loaded values differ from the decoded ones");
    preferences.save();
    if (!decoded && !document.empty()) {
        require(!store.saved, "a document that could not be read was replaced");
    } else {
        require(store.saved.has_value(), "a readable document was not saved");
        require(decodePreferences(*store.saved) == expected, "the saved document reads back different");
        require(unknownMembers(*store.saved) == unknown, "the save dropped unknown members");
    }
    return 0;
}
