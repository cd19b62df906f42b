#pragma once

// A desktop family as the shell sees it: the one seam between the program and X11, Wayland or any
// other desktop. The shell asks the chooser for a family once, then one Platform of that family builds
// the platform part of the controller's parts; nothing else in the shell knows the family.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalbex {

struct AppControllerParts;
class PresenterPort;

enum class PlatformFamily { x11, wayland };

// How the settings are shown: a popup beside the tray icon where the program may place its own
// windows, else a window of its own that the compositor places.
enum class SettingsForm { popupBesideTray, window };

// "x11", "wayland".
std::string familyName(PlatformFamily family);
std::optional<PlatformFamily> familyNamed(const std::string& name);

class Platform {
  public:
    virtual ~Platform() = default;

    virtual PlatformFamily family() const = 0;
    // One line naming what this desktop lacks for Kalbex and what would serve instead; empty when
    // nothing is missing.
    virtual std::string missing() const = 0;

    // Fills in the platform's part of the controller's parts: capture, live capture, displays,
    // clipboard, pointer, shortcut, desktop environment, overlay presenter with its floating panels,
    // image overlays and design-tool context. The shell fills in the rest.
    virtual void makeServices(AppControllerParts& parts) = 0;
    // The controller made of those parts, before anything runs.
    virtual void controllerMade(const std::shared_ptr<PresenterPort>& controller) = 0;
    // Sets up ahead of the first pass what it needs, so that it costs what later passes cost. Called
    // once the tray icon is up and again after the displays changed, also while a pass runs.
    virtual void prepareFirstPass(PresenterPort& controller) = 0;
    // Whether the keyboard focus went to another program's window (a running pass then ends).
    virtual bool focusOnAnotherProgram() const = 0;
    virtual SettingsForm settingsForm() const = 0;
};

// What the environment says about the session the program was started in.
struct SessionFacts {
    std::string platformOverride;  // KALBEX_PLATFORM
    std::string sessionType;       // XDG_SESSION_TYPE
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string x11Display;        // DISPLAY
    std::string qtPlatform;        // QT_QPA_PLATFORM
};

// A family this build has, with its probe: why its desktop cannot be reached, absent when it can.
struct PlatformCandidate {
    PlatformFamily family;
    std::function<std::optional<std::string>()> unreachable;
};

// The family to run, or the one line that says why none can run.
struct PlatformChoice {
    std::optional<PlatformFamily> family;
    std::string problem;
    // One line for standard error when the session's own desktop could not be reached and the other
    // one serves instead; empty otherwise.
    std::string note;
};

// What one instance per Wayland compositor is kept under: the socket's resolved path, so that its
// bare name ($XDG_RUNTIME_DIR relative, as a compositor's binding passes it) and an absolute path or
// a link to it meet. A socket right in the runtime folder keeps its bare name ("wayland-1"); any
// other gets its name and a digest of its path, short enough for a socket file name.
std::string waylandInstanceName(const std::string& waylandDisplay, const std::string& runtimeDir);

// The override first (KALBEX_PLATFORM=x11|wayland), then the session (a Wayland session unless Qt
// is told to use X11), then the probes: a session whose own desktop cannot be reached falls back to
// the other family when that one can be. Probes run only as far as the choice needs them.
PlatformChoice choosePlatform(const SessionFacts& facts, const std::vector<PlatformCandidate>& built);

}  // namespace kalbex
