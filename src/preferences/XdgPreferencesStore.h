#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "preferences/PreferencesStoring.h"

namespace kalbex {

// The preference document as the file $XDG_CONFIG_HOME/kalbex/preferences.json (~/.config when the
// variable is unset or not an absolute path), replaced atomically and readable by its owner only.
class XdgPreferencesStore : public PreferencesStoring {
  public:
    // Looks up an environment variable; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // Reads the process environment; HOME falls back to the user's home folder in the password database.
    XdgPreferencesStore();
    explicit XdgPreferencesStore(const Environment& environment);

    // Where the document lives; empty when no configuration folder could be found (nothing loads
    // and every save fails then).
    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> load() const override;
    bool save(const std::string& bytes) override;
    // Writes preferences.json.unreadable beside the document, or .unreadable.2, .3, … when earlier
    // copies exist.
    bool preserveUnreadable(const std::string& bytes) override;

  private:
    std::filesystem::path path_;
};

}  // namespace kalbex
