/*
 * Tests how the frontmost window gets its process ID by matching a window list against the frames
 * of the accessibility tree, and how the tree alone serves when there is no list. The fixture
 * wires a settable window, a counting listing and a runner that holds work back. Lookups and their
 * answers sit in separate queues, so a test can change the world, request a stop or destroy the
 * object between the two. The last tests call the matching functions directly.
 */
#include "designtool/AccessibleFrontmost.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "designtool/DesignToolRecognition.h"
#include "designtool/FigmaContext.h"

namespace kalbex {
namespace {

constexpr int chromiumProcess = 41;
constexpr int editorProcess = 52;
// Used both in the listing and for the window in front: the process is found by comparing whole
// titles, so the two must be identical.
const std::string figmaTitle = "Untitled \u2013 Figma - Chromium";

class FakeWindows final : public FrontmostApplicationProviding {
  public:
    std::optional<FrontmostApplication> frontmostApplication() const override { return app; }
    std::optional<FrontmostApplication> app;
};

class FakeListing final : public AccessibleApplicationListing {
  public:
    std::vector<AccessibleApplication> applications() override {
        // The count tells a fresh look at the tree from an answer that was remembered.
        ++calls;
        return list;
    }
    std::vector<AccessibleApplication> list;
    int calls = 0;
};

// Jobs wait until finishJobs() runs them in order, as the reading thread does; their answers go to
// the main queue, which drain() runs.
class QueuedRunner final : public BackgroundRunning {
  public:
    void run(std::function<std::function<void()>(std::stop_token)> work, std::stop_token token) override {
        jobs.push_back({std::move(work), token});
    }
    // Checks the queue again after each job, so work queued by a job runs in the same call. A job
    // that returns an empty function leaves nothing on the main queue.
    void finishJobs() {
        while (!jobs.empty()) {
            auto [work, token] = std::move(jobs.front());
            jobs.pop_front();
            if (auto then = work(token)) {
                main.push_back(std::move(then));
            }
        }
    }
    // Jobs go first, then the answers, including answers added meanwhile. A job that an answer
    // starts stays queued until the next call.
    void drain() {
        finishJobs();
        while (!main.empty()) {
            auto then = std::move(main.front());
            main.pop_front();
            then();
        }
    }
    struct Job {
        std::function<std::function<void()>(std::stop_token)> work;
        std::stop_token token;
    };
    std::deque<Job> jobs;
    std::deque<std::function<void()>> main;
};

// Leaves the process ID at its default, which the tests see as 0: filling it in is the job of the
// class under test.
FrontmostApplication listedWindow(std::optional<std::string> identifier, std::string title,
                                  std::uint64_t window) {
    FrontmostApplication app;
    app.bundleIdentifier = std::move(identifier);
    app.windowTitle = std::move(title);
    app.window = window;
    return app;
}

class AccessibleFrontmostTest : public ::testing::Test {
  protected:
    AccessibleFrontmostTest() {
        // The order matters, because tests reach into it by index: list[1].frames[1] is the design
        // tool's active frame and list[0].frames[0] is the editor's inactive one.
        listing->list = {
            {editorProcess, "gedit", {{"notes.txt", false}}},
            {chromiumProcess, "Chromium", {{"Mail - Chromium", false}, {figmaTitle, true}}},
        };
    }

    // The frontmost application once resolve() let the context go on.
    std::optional<FrontmostApplication> resolved(AccessibleFrontmost& frontmost) {
        bool went = false;
        // `went` may be captured by reference because drain() runs the completion before this
        // function returns.
        frontmost.resolve({}, [&] { went = true; });
        runner.drain();
        EXPECT_TRUE(went);
        return frontmost.frontmostApplication();
    }

    FakeWindows windows;
    std::shared_ptr<FakeListing> listing = std::make_shared<FakeListing>();
    QueuedRunner runner;
};

TEST_F(AccessibleFrontmostTest, TheListedDesignToolWindowGetsTheProcessWhoseFrameHasItsTitle) {
    AccessibleFrontmost frontmost(&windows, listing, designToolIdentifier, runner);
    // The listed window carries serial 7 and no process. Its title equals the second Chromium
    // frame, so the lookup should yield 41.
    windows.app = listedWindow(std::string(figmaBundleIdentifier), figmaTitle, 7);

    auto app = resolved(frontmost);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processID, chromiumProcess);
    EXPECT_EQ(app->window, 7u);
    // Known for that window from now on: the next pass looks nothing up.
    EXPECT_EQ(resolved(frontmost)->processID, chromiumProcess);
    EXPECT_EQ(listing->calls, 1);

    // Another window in front has no process, so a read begun for the first one is seen as switched away.
    windows.app = listedWindow(std::nullopt, "notes.txt", 9);
    EXPECT_EQ(frontmost.frontmostApplication()->processID, 0);
    EXPECT_EQ(listing->calls, 1);
}

TEST_F(AccessibleFrontmostTest, OnlyTheDesignToolIsLookedUpAndAWindowNotInTheTreeStaysWithoutProcess) {
    AccessibleFrontmost frontmost(&windows, listing, designToolIdentifier, runner);
    // A window without an identifier is not the design tool, so the context goes on without the
    // tree being asked at all.
    windows.app = listedWindow(std::nullopt, "notes.txt", 3);
    EXPECT_EQ(resolved(frontmost)->processID, 0);
    EXPECT_EQ(listing->calls, 0);

    windows.app = std::nullopt;
    EXPECT_EQ(resolved(frontmost), std::nullopt);

    // This one is recognised as the design tool and looked up, but no frame in the listing has its
    // title yet.
    windows.app = listedWindow(std::string(figmaBundleIdentifier), "Drafts \u2013 Figma", 4);
    EXPECT_EQ(resolved(frontmost)->processID, 0);
    // Not found is not remembered: the tree may know the window by the next pass.
    listing->list.push_back({63, "figma-linux", {{"Drafts \u2013 Figma", true}}});
    EXPECT_EQ(resolved(frontmost)->processID, 63);
}

TEST_F(AccessibleFrontmostTest, AStoppedLookupStillLetsTheContextGoOn) {
    AccessibleFrontmost frontmost(&windows, listing, designToolIdentifier, runner);
    windows.app = listedWindow(std::string(figmaBundleIdentifier), figmaTitle, 7);
    std::stop_source stop;
    bool went = false;
    frontmost.resolve(stop.get_token(), [&] { went = true; });
    // The job is still queued here and meets the stop when it starts: it skips the tree, yet its
    // completion must still arrive or the context would hang.
    stop.request_stop();
    runner.drain();
    EXPECT_TRUE(went);
    EXPECT_EQ(listing->calls, 0);
    EXPECT_EQ(frontmost.frontmostApplication()->processID, 0);
}

TEST_F(AccessibleFrontmostTest, WithoutAListTheFrameActiveWhenThePassBeganCounts) {
    // A null window list makes the active frame of the accessibility tree the only source.
    AccessibleFrontmost frontmost(nullptr, listing, designToolIdentifier, runner);
    EXPECT_EQ(frontmost.frontmostApplication(), std::nullopt) << "before any pass";

    frontmost.passStarting();
    // The reading thread looks at once; its answer waits for the main thread.
    runner.finishJobs();
    // Our overlays take the keys: the frame is no longer active once the context is read.
    listing->list[1].frames[1].active = false;
    bool went = false;
    frontmost.resolve({}, [&] {
        went = true;
        // The look at the pass start has answered by the time the context goes on.
        auto app = frontmost.frontmostApplication();
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundleIdentifier, figmaBundleIdentifier);
        EXPECT_EQ(app->processID, chromiumProcess);
        EXPECT_EQ(app->windowTitle, figmaTitle);
    });
    runner.drain();
    EXPECT_TRUE(went);
    // One look served the whole pass: resolve() relied on the one begun by passStarting(), which
    // is why the frame going inactive afterwards did no harm.
    EXPECT_EQ(listing->calls, 1);

    // The next pass begins over the editor.
    listing->list[0].frames[0].active = true;
    frontmost.passStarting();
    // The old result is dropped as soon as the pass starts, before the new look has run. Otherwise
    // the design tool would be reported while the editor is in front.
    EXPECT_EQ(frontmost.frontmostApplication(), std::nullopt) << "nothing from the pass before";
    runner.drain();
    auto app = frontmost.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, std::nullopt);
    EXPECT_EQ(app->processID, editorProcess);
}

TEST_F(AccessibleFrontmostTest, NothingAnswersOnceItIsGone) {
    auto frontmost = std::make_unique<AccessibleFrontmost>(&windows, listing, designToolIdentifier, runner);
    windows.app = listedWindow(std::string(figmaBundleIdentifier), figmaTitle, 7);
    bool went = false;
    frontmost->resolve({}, [&] { went = true; });
    // Puts the answer on the main queue before the object goes. When drain() executes it, the
    // answer has to notice that and leave the completion uncalled.
    runner.finishJobs();
    frontmost.reset();
    runner.drain();
    EXPECT_FALSE(went);
}

TEST(AccessibleApplications, TheActiveFrameIsRecognisedByTheToolkitsNameAndTitle) {
    // An empty identifier means that an active frame was found but is not the design tool; its
    // process ID is expected all the same.
    struct Case {
        const char* name;
        std::vector<AccessibleApplication> applications;
        std::optional<std::string> identifier;
        int processID;
    };
    const std::string figma(figmaBundleIdentifier);
    // The desktop client is recognised by its application name, as its title "Board" says nothing
    // of the tool. A browser needs the tool's name in the title of the active frame.
    const std::vector<Case> cases = {
        {"a browser named with a space",
         {{5, "Google Chrome", {{"Board \u2013 Figma - Google Chrome", true}}}},
         figma,
         5},
        {"the desktop client", {{6, "figma-linux", {{"Board", true}}}}, figma, 6},
        {"another page", {{5, "Chromium", {{"Mail - Chromium", true}}}}, std::nullopt, 5},
        {"the inactive frame of the tool does not count",
         {{5, "Chromium", {{"Board \u2013 Figma - Chromium", false}, {"Mail - Chromium", true}}}},
         std::nullopt,
         5},
    };
    for (const Case& c : cases) {
        auto app = applicationWithActiveFrame(c.applications, designToolIdentifier);
        ASSERT_TRUE(app) << c.name;
        EXPECT_EQ(app->bundleIdentifier, c.identifier) << c.name;
        EXPECT_EQ(app->processID, c.processID) << c.name;
    }
    // With no active frame there is no application at all, unlike an unrecognised one, which comes
    // back without an identifier.
    EXPECT_EQ(
        applicationWithActiveFrame({{5, "Chromium", {{"Mail - Chromium", false}}}}, designToolIdentifier),
        std::nullopt);
}

TEST(AccessibleApplications, AWindowTitleNamesTheProcessWithThatFrameTheActiveOneFirst) {
    const std::vector<AccessibleApplication> applications = {
        {5, "Chromium", {{"Board \u2013 Figma - Chromium", false}}},
        {6, "Chromium", {{"Board \u2013 Figma - Chromium", true}}},
        {7, "gedit", {{"", false}}},
    };
    // Processes 5 and 6 have the same frame title; 6 wins although it is listed later, because its
    // frame is active.
    EXPECT_EQ(processWithFrameTitled(applications, "Board \u2013 Figma - Chromium"), 6);
    // An inactive frame is enough when no active one has the title.
    EXPECT_EQ(processWithFrameTitled({applications[0]}, "Board \u2013 Figma - Chromium"), 5);
    // Titles are compared whole: a matching beginning does not count.
    EXPECT_EQ(processWithFrameTitled(applications, "Board"), std::nullopt);
    EXPECT_EQ(processWithFrameTitled(applications, ""), std::nullopt) << "an untitled window names nothing";
}

}  // namespace
}  // namespace kalbex
