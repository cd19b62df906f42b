#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "preferences/XdgPreferencesStore.h"

namespace kalbex {

// "Launch at login" as the desktop's autostart entry $XDG_CONFIG_HOME/autostart/<id>.desktop
// (~/.config when the variable is unset or not absolute), written or removed on request.
class XdgAutostart {
  public:
    static constexpr const char* entryName = "io.github.kalbex.Kalbex.desktop";

    explicit XdgAutostart(const XdgPreferencesStore::Environment& environment);

    const std::filesystem::path& path() const { return path_; }
    // Whether the entry exists and the desktop would start it (no Hidden=true in it).
    bool enabled() const;
    // Writes the entry starting `program`, or removes it. False with problem() set on failure.
    bool setEnabled(bool enabled, const std::string& program = "kalbex");
    const std::optional<std::string>& problem() const { return problem_; }

  private:
    std::filesystem::path path_;
    std::optional<std::string> problem_;
};

}  // namespace kalbex
