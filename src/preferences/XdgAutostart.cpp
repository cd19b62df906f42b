/*
 * Switches launch at login on and off by writing or removing a desktop entry in the user's
 * autostart folder. The constructor settles the path once from the environment; an empty path
 * means no usable folder, and the other methods test for it first. The file itself is the state:
 * enabled reads it afresh on each call, and setEnabled leaves its reason in problem_ when it
 * returns false.
 */
#include "preferences/XdgAutostart.h"

#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kalbex {

namespace fs = std::filesystem;

namespace {

// The program as the entry's Exec value: quoted when it holds characters the desktop would split
// or expand, then escaped once more as a desktop-entry string; nothing when it cannot be written.
std::optional<std::string> execValue(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    bool quote = false;
    std::string quoted;
    for (char c : program) {
        // A line break would end the Exec line early. The cast keeps the bytes of non-ASCII names,
        // which may be negative as char, from being taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
        if (std::string_view(" \t\"'\\><~|&;$*?#()`=").find(c) != std::string_view::npos) {
            quote = true;
        }
        // These four need a backslash inside quotes, and all of them are in the set above, so a
        // backslash is never added without the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        // A single % starts a field code in Exec, so a literal one is doubled.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    if (quote) {
        quoted = '"' + quoted + '"';
    }
    // Has to come after the quoting, because the reader undoes this layer first. A $ in the path
    // became \$ above and is written as \\$; a backslash ends up as four.
    std::string value;
    for (char c : quoted) {
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return value;
}

}  // namespace

XdgAutostart::XdgAutostart(const XdgPreferencesStore::Environment& environment) {
    // A relative path is ignored as if unset, and an empty one is not absolute either, so both
    // fall through to HOME.
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        path_ = fs::path(*xdg) / "autostart" / entryName;
    } else if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) {
        path_ = fs::path(*home) / ".config" / "autostart" / entryName;
    }
}

bool XdgAutostart::enabled() const {
    std::error_code error;
    if (path_.empty() || !fs::is_regular_file(path_, error)) {
        return false;
    }
    std::ifstream in(path_);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Hidden=true tells the desktop to treat the entry as deleted, so a file that exists can
        // still mean off.
        if (line == "Hidden=true") {
            return false;
        }
    }
    return true;
}

bool XdgAutostart::setEnabled(bool enabled, const std::string& program) {
    problem_.reset();
    if (path_.empty()) {
        problem_ = "Launch at login needs a configuration folder (set HOME or XDG_CONFIG_HOME).";
        return false;
    }
    std::error_code error;
    if (!enabled) {
        // Removing a file that does not exist is no error, so switching off twice succeeds.
        fs::remove(path_, error);
        if (error) {
            problem_ = "Could not remove " + path_.string() + " (" + error.message() + ").";
            return false;
        }
        return true;
    }
    const auto exec = execValue(program);
    if (!exec) {
        problem_ =
            "Launch at login cannot start Kalbex from " + program + " (the path has control characters).";
        return false;
    }
    // A failure here is not examined at once; without the folder the stream below cannot open, and
    // the check after the flush reports it.
    fs::create_directories(path_.parent_path(), error);
    // Written beside and renamed, so the desktop never reads half an entry.
    const fs::path temporary = path_.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Kalbex\n"
               "Comment=Measure distances and sizes of anything on screen\n"
               "Exec="
            << *exec
            << "\n"
               "Icon=io.github.kalbex.Kalbex\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        // Pushes out buffered text so that a full disk shows in the stream's state before the
        // rename.
        out.flush();
        if (!out) {
            problem_ = "Could not write " + path_.string() + ".";
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path_, error);
    if (error) {
        // The message is built before the clean-up, which overwrites `error`.
        problem_ = "Could not write " + path_.string() + " (" + error.message() + ").";
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace kalbex
