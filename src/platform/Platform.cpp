/*
 * Picks the desktop family to run from the session's environment and the families built in, and
 * derives the name one instance per compositor is kept under. The choice looks a family up among
 * the candidates, then asks its probe, and ends with either a family or a problem line. The naming
 * works on resolved paths, so different spellings of one socket give one name.
 */
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kalbex {

std::string familyName(PlatformFamily family) {
    return family == PlatformFamily::wayland ? "wayland" : "x11";
}

std::optional<PlatformFamily> familyNamed(const std::string& name) {
    // Compares with familyName, so both directions share one spelling; the match is exact, and
    // "X11" gives nothing. A new family has to be added to this list too.
    for (PlatformFamily family : {PlatformFamily::x11, PlatformFamily::wayland}) {
        if (name == familyName(family)) {
            return family;
        }
    }
    return std::nullopt;
}

std::string waylandInstanceName(const std::string& waylandDisplay, const std::string& runtimeDir) {
    namespace fs = std::filesystem;
    // libwayland's own default when the variable is unset.
    const fs::path named = waylandDisplay.empty() ? fs::path("wayland-0") : fs::path(waylandDisplay);
    const fs::path runtime = runtimeDir.empty() ? fs::path() : fs::path(runtimeDir);
    const fs::path given = named.is_absolute() || runtime.empty() ? named : runtime / named;
    std::error_code error;
    // Follows links in the part of the path that exists and only tidies the rest, so a socket that
    // is not there yet still gets a name.
    fs::path resolved = fs::weakly_canonical(given, error);
    if (error) {
        resolved = given.lexically_normal();
    }
    // Resolved like the socket, or a runtime folder reached through a link would never equal the
    // socket's parent below.
    fs::path home = runtime.empty() ? fs::path() : fs::weakly_canonical(runtime, error);
    if (error) {
        home = runtime.lexically_normal();
    }
    const std::string name = resolved.filename().string();
    // With runtime folder /run/user/1000, /run/user/1000/wayland-1 gives "wayland-1", while
    // /tmp/wayland-1 gives "wayland-1-" and 16 hex digits.
    if (!home.empty() && resolved.parent_path() == home) {
        return name;
    }
    std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : resolved.string()) {
        digest = (digest ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    // At most 32 + 1 + 16 = 49 bytes; the digest covers the whole path, so cutting the name does
    // not merge two sockets.
    return name.substr(0, 32) + "-" + hex;
}

PlatformChoice choosePlatform(const SessionFacts& facts, const std::vector<PlatformCandidate>& built) {
    auto candidate = [&built](PlatformFamily family) -> const PlatformCandidate* {
        auto found = std::find_if(built.begin(), built.end(),
                                  [family](const PlatformCandidate& c) { return c.family == family; });
        return found == built.end() ? nullptr : &*found;
    };
    auto probe = [](const PlatformCandidate& c) {
        // A candidate without a probe counts as reachable.
        return c.unreachable ? c.unreachable() : std::optional<std::string>();
    };

    // An override is final: when its family is unknown, not built or unreachable, the other one is
    // not tried.
    if (!facts.platformOverride.empty()) {
        const auto family = familyNamed(facts.platformOverride);
        if (!family) {
            return {std::nullopt,
                    "KALBEX_PLATFORM is \"" + facts.platformOverride + "\"; it can be x11 or wayland",
                    {}};
        }
        const PlatformCandidate* c = candidate(*family);
        if (!c) {
            return {std::nullopt, "this Kalbex was built without " + familyName(*family) + " support", {}};
        }
        if (auto problem = probe(*c)) {
            return {std::nullopt, *problem, {}};
        }
        return {family, {}, {}};
    }

    // Qt told to use X11 (QT_QPA_PLATFORM=xcb) keeps a Wayland session's program on X11.
    const bool forcesX11 = facts.qtPlatform.starts_with("xcb");
    const bool waylandSession = !facts.waylandDisplay.empty() || facts.sessionType == "wayland";
    const PlatformFamily preferred =
        waylandSession && !forcesX11 ? PlatformFamily::wayland : PlatformFamily::x11;
    const PlatformFamily other =
        preferred == PlatformFamily::wayland ? PlatformFamily::x11 : PlatformFamily::wayland;

    std::optional<std::string> firstProblem;
    for (PlatformFamily family : {preferred, other}) {
        const PlatformCandidate* c = candidate(family);
        if (!c) {
            continue;
        }
        // X11 is the fallback of a Wayland session only where an X display is named.
        if (family == other && family == PlatformFamily::x11 && facts.x11Display.empty()) {
            continue;
        }
        // A Wayland compositor is tried in an X11 session only when the override asks for it.
        if (family == other && family == PlatformFamily::wayland) {
            continue;
        }
        auto problem = probe(*c);
        if (!problem) {
            // No earlier problem means this is the preferred family, or that the preferred one is
            // not built; neither gets a note. Otherwise this is X11 standing in for an unreachable
            // Wayland, the only fallback the loop lets through.
            if (!firstProblem) {
                return {family, {}, {}};
            }
            return {family, {}, *firstProblem + "; using the X display " + facts.x11Display + " instead"};
        }
        // The first problem is kept because it concerns the session's own desktop; a failing
        // fallback does not replace it.
        if (!firstProblem) {
            firstProblem = problem;
        }
    }
    if (firstProblem) {
        return {std::nullopt, *firstProblem, {}};
    }
    // Reached only when the preferred family is not built and the other is missing too or was
    // skipped, so no probe ran.
    return {std::nullopt, "this Kalbex was built without " + familyName(preferred) + " support", {}};
}

}  // namespace kalbex
