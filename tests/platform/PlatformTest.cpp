/*
 * Tests how the program picks X11 or Wayland, and how it names a Wayland display. The choice takes
 * facts about the session and a list of built families with a probe each, so any desktop can be
 * described without one running. It returns a family, a problem when none can be used, and a note
 * when it fell back. The naming tests work on a temporary folder tree and compare the names given
 * to different spellings of a socket path.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace kalbex {
namespace {

// Both families built; each probe answers as the case says and counts its runs.
struct Desktops {
    // Empty means the probe succeeds; otherwise the text is the reason it reports. The choice is
    // expected to pass that reason on word for word.
    std::optional<std::string> x11Problem;
    std::optional<std::string> waylandProblem;
    std::map<PlatformFamily, int> probes;

    // The probes hold this and read the problem when they run, so the Desktops object must outlive
    // the list. Either family can be left out to play a build without it.
    std::vector<PlatformCandidate> candidates(bool x11 = true, bool wayland = true) {
        std::vector<PlatformCandidate> built;
        if (x11) {
            built.push_back({PlatformFamily::x11, [this] {
                                 ++probes[PlatformFamily::x11];
                                 return x11Problem;
                             }});
        }
        if (wayland) {
            built.push_back({PlatformFamily::wayland, [this] {
                                 ++probes[PlatformFamily::wayland];
                                 return waylandProblem;
                             }});
        }
        return built;
    }
};

const std::string noX = "no X11 display found";
const std::string noCompositor = "cannot connect to the Wayland compositor";

TEST(ChoosePlatform, FollowsTheOverrideThenTheSessionThenTheProbes) {
    struct Case {
        const char* name;
        SessionFacts facts;
        bool x11Reachable;
        bool waylandReachable;
        std::optional<PlatformFamily> family;
        std::string problem;
    };
    const auto x11 = PlatformFamily::x11;
    const auto wayland = PlatformFamily::wayland;
    // The five facts are, in order, the override, the session type, the Wayland display, the X
    // display and the platform Qt was told to use. An override is final, even if its probe fails.
    // A declared X session does not move to Wayland, while a Wayland socket that does not answer
    // gives way to an X display that works.
    const Case cases[] = {
        {"plain X session", {"", "x11", "", ":0", ""}, true, true, x11, ""},
        {"Wayland session", {"", "wayland", "wayland-1", ":0", ""}, true, true, wayland, ""},
        {"Wayland socket without a session type", {"", "", "wayland-1", "", ""}, false, true, wayland, ""},
        {"Qt told to use X11", {"", "wayland", "wayland-1", ":0", "xcb"}, true, true, x11, ""},
        {"stale Wayland socket beside a working X display",
         {"", "", "wayland-9", ":0", ""},
         true,
         false,
         x11,
         ""},
        {"stale Wayland socket and no X display",
         {"", "", "wayland-9", "", ""},
         false,
         false,
         std::nullopt,
         noCompositor},
        {"both unreachable: the session's own reason",
         {"", "", "wayland-9", ":9", ""},
         false,
         false,
         std::nullopt,
         noCompositor},
        {"no display at all", {"", "", "", "", ""}, false, false, std::nullopt, noX},
        {"X session never falls to Wayland", {"", "x11", "", ":9", ""}, false, true, std::nullopt, noX},
        {"override wayland in an X session",
         {"wayland", "x11", "wayland-1", ":0", ""},
         true,
         true,
         wayland,
         ""},
        {"override x11 in a Wayland session", {"x11", "wayland", "wayland-1", ":0", ""}, true, true, x11, ""},
        {"override that cannot be reached does not fall back",
         {"x11", "", "wayland-1", ":9", ""},
         false,
         true,
         std::nullopt,
         noX},
        {"unknown override",
         {"mir", "", "", ":0", ""},
         true,
         true,
         std::nullopt,
         "KALBEX_PLATFORM is \"mir\"; it can be x11 or wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a problem set for one does not leak into the next.
        Desktops desktops;
        if (!c.x11Reachable) {
            desktops.x11Problem = noX;
        }
        if (!c.waylandReachable) {
            desktops.waylandProblem = noCompositor;
        }
        const PlatformChoice choice = choosePlatform(c.facts, desktops.candidates());
        EXPECT_EQ(choice.family, c.family);
        EXPECT_EQ(choice.problem, c.problem);
    }
}

TEST(ChoosePlatform, AFallbackSaysWhyAndWhereTheProgramRunsInstead) {
    Desktops desktops;
    desktops.waylandProblem = noCompositor;
    const PlatformChoice stale = choosePlatform({"", "", "wayland-9", ":0", ""}, desktops.candidates());
    EXPECT_EQ(stale.family, PlatformFamily::x11);
    // The note joins the failed probe's reason with the display used instead, so a user can see
    // why the program is not on Wayland.
    EXPECT_EQ(stale.note, noCompositor + "; using the X display :0 instead");

    // With the probe succeeding the first choice stands, and there is no fallback to explain.
    desktops.waylandProblem.reset();
    EXPECT_EQ(choosePlatform({"", "", "wayland-1", ":0", ""}, desktops.candidates()).note, "");
}

TEST(ChoosePlatform, ProbesOnlyAsFarAsTheChoiceNeeds) {
    Desktops desktops;
    EXPECT_EQ(choosePlatform({"", "wayland", "wayland-1", ":0", ""}, desktops.candidates()).family,
              PlatformFamily::wayland);
    EXPECT_EQ(desktops.probes[PlatformFamily::wayland], 1);
    // Reading a missing map entry creates it with 0, so a family that was never probed compares as
    // 0 here. Once Wayland has answered, trying X11 would be needless work.
    EXPECT_EQ(desktops.probes[PlatformFamily::x11], 0);
}

TEST(ChoosePlatform, ABuildWithoutAFamilyUsesTheOtherOrSaysWhatItLacks) {
    Desktops desktops;
    // Without Wayland, a Wayland session with an X display runs on X11.
    EXPECT_EQ(choosePlatform({"", "wayland", "wayland-1", ":0", ""}, desktops.candidates(true, false)).family,
              PlatformFamily::x11);
    // The same build without an X display has nothing to fall back to, so the reason is the
    // missing support and not a failed connection.
    const PlatformChoice noX11 =
        choosePlatform({"", "", "wayland-1", "", ""}, desktops.candidates(true, false));
    EXPECT_FALSE(noX11.family);
    EXPECT_EQ(noX11.problem, "this Kalbex was built without wayland support");
    // Here an X display is offered, but the override asked for Wayland by name, so it is refused
    // instead of replaced.
    const PlatformChoice asked =
        choosePlatform({"wayland", "", "", ":0", ""}, desktops.candidates(true, false));
    EXPECT_FALSE(asked.family);
    EXPECT_EQ(asked.problem, "this Kalbex was built without wayland support");
}

TEST(PlatformFamily, NamesRoundTrip) {
    for (PlatformFamily family : {PlatformFamily::x11, PlatformFamily::wayland}) {
        EXPECT_EQ(familyNamed(familyName(family)), family);
    }
    // Names are matched with their case: "x11" is a family and "X11" is not.
    EXPECT_FALSE(familyNamed("X11"));
    EXPECT_FALSE(familyNamed(""));
}

}  // namespace
}  // namespace kalbex

namespace kalbex {
namespace {

// One runtime folder with a compositor's socket in it, one elsewhere (as a test desktop makes), and
// a link to the second from the first.
TEST(WaylandInstanceName, EverySpellingOfOneSocketMeetsAndOtherSocketsStayApart) {
    namespace fs = std::filesystem;
    // The process ID keeps test runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("kalbex-instance-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process ID may have left, as creating the link
    // below fails if its path already exists.
    fs::remove_all(root);
    const fs::path runtime = root / "runtime";
    const fs::path elsewhere = root / "desktop";
    const fs::path another = root / "other";
    for (const fs::path& folder : {runtime, elsewhere, another}) {
        fs::create_directories(folder);
    }
    for (const fs::path& socket : {runtime / "wayland-1", elsewhere / "wayland-1", another / "wayland-1"}) {
        // Ordinary files take the place of sockets, since only paths and links are compared. The
        // temporary stream closes the file at the end of the statement.
        std::ofstream(socket).put('x');
    }
    fs::create_symlink(elsewhere / "wayland-1", runtime / "linked");
    const std::string r = runtime.string();

    // A bare name is looked up in the runtime folder, so it meets the full path to the same file.
    // Doubled slashes, a "." step and a trailing slash on the folder make no difference either.
    EXPECT_EQ(waylandInstanceName("wayland-1", r), "wayland-1");
    EXPECT_EQ(waylandInstanceName(r + "/wayland-1", r), "wayland-1");
    EXPECT_EQ(waylandInstanceName(r + "//./wayland-1", r + "/"), "wayland-1");
    EXPECT_EQ(waylandInstanceName("", r), "wayland-0");

    const std::string outside = waylandInstanceName((elsewhere / "wayland-1").string(), r);
    // All three folders hold a file called wayland-1, so the file name alone cannot tell them
    // apart. A socket outside the runtime folder gets an addition after the name.
    EXPECT_TRUE(outside.starts_with("wayland-1-")) << outside;
    EXPECT_EQ(waylandInstanceName("linked", r), outside) << "a link meets the socket it names";
    // Same file name in a third folder: the addition must depend on where the socket lies.
    EXPECT_NE(waylandInstanceName((another / "wayland-1").string(), r), outside);
    EXPECT_LE(outside.size(), 60u) << "the lock and socket file names are built from it";

    // The checks above are EXPECTs, which do not leave the test when they fail, so the folders are
    // removed in that case too.
    fs::remove_all(root);
}

}  // namespace
}  // namespace kalbex
