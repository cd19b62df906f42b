/*
 * Checks how the controller takes a measuring pass from start to end, with fakes standing in for
 * the screen, the design tool, the shortcut, the settings and scheduled work. A pass goes through
 * capture, design-tool context, presentation and live capture, and a test drives it by answering
 * the fakes in that order and draining the queue. A generation number ties late answers to the
 * pass that asked, and many tests answer too late on purpose. The rest cover construction and
 * teardown, display changes, shortcut registration with its retries, and the reporting of settings
 * that cannot be saved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "controller/ControllerFixture.h"

using namespace kalbex;
using namespace kalbex::fakes;

namespace {

bool contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace

TEST_F(ControllerTest, ConstructionHooksPreferencesDisplaysAndTheShortcut) {
    EXPECT_TRUE(controller->observing());
    ASSERT_TRUE(world->displays->callback);
    ASSERT_EQ(world->shortcut->registrations.size(), 1u);
    // Shift-Command-D.
    EXPECT_EQ(world->shortcut->registrations[0], (FakeShortcut::Registration{2, 0x300}));
    EXPECT_EQ(controller->registeredBinding(), world->preferences->values().shortcuts.at("activate"));

    // The preferences report changes to the controller: it redraws.
    const int refreshes = world->presenter->refreshes;
    world->preferences->save();
    EXPECT_EQ(world->presenter->refreshes, refreshes + 1);

    // The hot key toggles a pass.
    world->shortcut->action();
    EXPECT_TRUE(controller->activating());
}

TEST_F(ControllerTest, CallbacksHandedOutDoNothingOnceTheControllerIsGone) {
    controller->activate();
    // Copies are taken first because the services may still hold such callbacks after the
    // controller is gone; destroying it also clears the one registered with the displays.
    auto hotKey = world->shortcut->action;
    auto displaysChanged = world->displays->callback;
    std::weak_ptr<AppController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());              // nothing it handed out keeps it alive
    EXPECT_FALSE(world->displays->callback);  // unregistered

    // The capture asked for by activate() is still outstanding, so its completion arrives after
    // the controller's end. Had it been acted on, the design tool would have been asked; had the
    // hot key worked, a capture would be pending.
    world->capture->succeed({leftCapture()});
    world->queue.drain();
    hotKey();
    displaysChanged();
    world->preferences->save();
    EXPECT_TRUE(world->figma->asked.empty());
    EXPECT_TRUE(world->capture->pending.empty());
    EXPECT_TRUE(world->presenter->presented.empty());
}

TEST_F(ControllerTest, PassCallbacksDoNothingOnceTheControllerIsGone) {
    activatePass();
    auto frame = world->live->frame;
    auto failure = world->live->failure;
    // The measurement started by activation is still running, which gives finishDetections() a
    // result to deliver after the controller has gone. The session belongs to the world and can
    // still be read.
    ASSERT_EQ(world->detection->jobs.size(), 1u);
    controller.reset();

    frame(leftCapture());
    failure(Failure{"stopped"});
    finishDetections();
    EXPECT_EQ(session().hover(), std::nullopt);
    EXPECT_EQ(session().message(), std::nullopt);
    EXPECT_FALSE(world->settings->shown);
}

// Walks one pass step by step instead of using activatePass(), so the state between the steps can
// be checked: the session becomes active after the context has arrived, and not when the capture
// does.
TEST_F(ControllerTest, ActivationRunsTheWholeCaptureSequence) {
    CanvasTransform canvas{Rect(0, 0, 100, 100), 2, {}, false, MeasurementSource::figma, std::nullopt};
    world->presenter->log.clear();
    controller->activate();
    EXPECT_TRUE(controller->activating());
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_TRUE(controller->captureTask().has_value());
    EXPECT_EQ(world->desktop->log, std::vector<std::string>{"remember"});
    EXPECT_EQ(world->settings->closes, 1);

    world->capture->succeed({leftCapture(), rightCapture()});
    world->queue.drain();
    ASSERT_EQ(world->figma->asked.size(), 1u);
    EXPECT_EQ(world->figma->asked[0].size(), 2u);
    EXPECT_FALSE(session().active());

    world->figma->answer({canvas, "Figma canvas"});
    world->queue.drain();
    EXPECT_EQ(session().canvas(), canvas);
    EXPECT_EQ(session().integrationStatus(), "Figma canvas");
    EXPECT_TRUE(session().active());
    EXPECT_FALSE(controller->activating());
    EXPECT_EQ(controller->captures().size(), 2u);
    EXPECT_EQ(session().message(), std::nullopt);
    EXPECT_TRUE(world->preferences->values().onboardingComplete);
    EXPECT_EQ(world->store->saves, 1);
    ASSERT_EQ(world->presenter->presented.size(), 1u);
    EXPECT_EQ(world->presenter->presented[0], (std::vector<DisplayGeometry>{left, right}));
    // The whole log is compared, so the order is fixed too: remember was logged at the start of
    // the pass, while the app is activated and the cursor hidden once the capture and the context
    // are in.
    EXPECT_EQ(world->desktop->log, (std::vector<std::string>{"remember", "activateApp", "hideCursor"}));
    EXPECT_TRUE(controller->cursorHidden());
    EXPECT_EQ(world->presenter->focused, std::vector<Point>{world->desktop->mouse});
    EXPECT_EQ(session().cursor(), world->desktop->mouse);
    EXPECT_EQ(world->presenter->log, (std::vector<std::string>{"present", "showPalette", "interactive"}));
    EXPECT_EQ(world->images->editing, std::vector<bool>{false});
    ASSERT_EQ(world->live->started.size(), 1u);
    EXPECT_EQ(world->live->started[0], (std::vector<DisplayGeometry>{left, right}));
    // The pointer was measured at once.
    EXPECT_EQ(world->detection->jobs.size(), 1u);
}

TEST_F(ControllerTest, ShortcutPressedTwiceDuringCaptureDropsTheLateResult) {
    struct Case {
        const char* name;
        bool duringContext;  // second press while the design tool is being read, else during capture
    } cases[] = {{"during capture", false}, {"during context", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller->toggleActivation();
        if (c.duringContext) {
            world->capture->succeed({leftCapture()});
            world->queue.drain();
            controller->toggleActivation();
            EXPECT_TRUE(world->figma->tokens.back().stop_requested());
            // The answer still arrives after the stop request, since a stop token can only ask.
            // Its status differs from the idle "Screen pixels", so a late result that got through
            // would show in the status check.
            world->figma->answer({std::nullopt, "Figma canvas"});
        } else {
            controller->toggleActivation();
            world->capture->succeed({leftCapture()});
        }
        world->queue.drain();

        EXPECT_FALSE(controller->activating());
        EXPECT_FALSE(session().active());
        EXPECT_TRUE(controller->captures().empty());
        EXPECT_EQ(session().integrationStatus(), "Screen pixels");
        EXPECT_TRUE(world->presenter->presented.empty());
        EXPECT_TRUE(world->live->started.empty());
        // One step for the start and one for the cancellation. The second is what makes the
        // outstanding answer belong to an earlier pass.
        EXPECT_EQ(controller->generation(), 2);
    }
}

// Unlike toggleActivation(), a repeated activate() does not cancel: the pass under way keeps its
// generation and its one pending capture.
TEST_F(ControllerTest, SecondActivateDuringCaptureIsIgnored) {
    controller->activate();
    controller->activate();
    EXPECT_EQ(world->capture->pending.size(), 1u);
    EXPECT_EQ(controller->generation(), 1);
}

TEST_F(ControllerTest, FailedOrEmptyCaptureReportsTheCaptureMessage) {
    struct Case {
        const char* name;
        bool fail;
        const char* message;
        const char* diagnostic;
    } cases[] = {
        {"failure", true, "Unable to capture the screen: no capture.", "screen capture failed: no capture."},
        {"zero displays", false, "Unable to capture the screen: no display could be captured.",
         "screen capture failed: no display could be captured."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller->activate();
        if (c.fail) {
            world->capture->fail();
            world->queue.drain();
        } else {
            // An empty list is a successful capture, so this case takes the success path and
            // answers the design tool too before looking for the message.
            world->capture->succeed({});
            world->queue.drain();
            world->figma->answer();
            world->queue.drain();
        }
        EXPECT_EQ(session().message(), c.message);
        EXPECT_EQ(world->diagnostics, std::vector<std::string>{c.diagnostic});
        EXPECT_FALSE(controller->activating());
        EXPECT_FALSE(session().active());
        EXPECT_TRUE(controller->captures().empty());
        EXPECT_TRUE(world->settings->shown);
        EXPECT_TRUE(world->presenter->presented.empty());
    }
}

// deactivate() raises the generation, so the failure that follows belongs to a pass that has
// ended: no message and no settings window may result.
TEST_F(ControllerTest, CaptureFailureOfAnEarlierPassIsIgnored) {
    controller->activate();
    controller->deactivate();
    world->capture->fail();
    world->queue.drain();
    EXPECT_EQ(session().message(), std::nullopt);
    EXPECT_FALSE(world->settings->shown);
}

TEST_F(ControllerTest, PassEndedByAnObserverOfTheDesignToolContextIsNotPresented) {
    // Whoever watches the session may end the pass while the context is being stored.
    session().integrationStatusChanged.connect([&] { controller->deactivate(); });
    controller->activate();
    world->capture->succeed({leftCapture()});
    world->queue.drain();
    // Storing this status fires the observer, which ends the pass from inside the controller's own
    // step. The controller has to notice that on return and must not present or start live
    // capture.
    world->figma->answer({std::nullopt, "Figma canvas"});
    world->queue.drain();

    EXPECT_FALSE(session().active());
    EXPECT_FALSE(controller->activating());
    EXPECT_TRUE(controller->captures().empty());
    EXPECT_TRUE(world->presenter->presented.empty());
    EXPECT_TRUE(world->live->started.empty());
}

TEST_F(ControllerTest, LiveCaptureStartFailingForAnEarlierPassIsIgnored) {
    controller->activate();
    world->capture->succeed({leftCapture()});
    world->queue.drain();
    world->figma->answer();
    world->queue.drain();
    auto oldStart = std::move(world->live->startCompletion);
    // A moved-from std::function has an unspecified value, and activatePass() tests this slot to
    // see whether a start is waiting, so it is emptied explicitly.
    world->live->startCompletion = nullptr;
    controller->deactivate();
    activatePass();
    ASSERT_TRUE(session().active());

    oldStart(Failure{"refused"});
    EXPECT_TRUE(session().active());
    EXPECT_EQ(session().message(), std::nullopt);
    EXPECT_FALSE(world->settings->shown);
}

TEST_F(ControllerTest, MissingPermissionAsksForItAndStaysIdle) {
    world->desktop->permission = false;
    controller->activate();
    EXPECT_EQ(session().message(),
              "Screen capture was not allowed. Allow Kalbex when your desktop asks, then try again.");
    EXPECT_EQ(world->diagnostics, std::vector<std::string>{"screen capture is not allowed on this desktop"});
    EXPECT_TRUE(contains(world->desktop->log, "requestPermission"));
    EXPECT_FALSE(contains(world->desktop->log, "remember"));
    EXPECT_TRUE(world->settings->shown);
    EXPECT_EQ(controller->settingsSection(), "General");
    EXPECT_FALSE(controller->activating());
    // Permission is checked before a pass begins, so the generation stays 0, no capture is
    // requested and nothing is remembered on the desktop.
    EXPECT_EQ(controller->generation(), 0);
    EXPECT_TRUE(world->capture->pending.empty());
}

TEST_F(ControllerTest, LiveFramesReplaceImagesAndRemeasureOnlyUnderTheCursor) {
    activatePass();
    finishDetections();
    ASSERT_TRUE(left.frame.contains(session().cursor()));
    const std::int64_t g = controller->generation();

    CapturedDisplay newRight{right, blockImage(200, 100, Rect(0, 0, 10, 10))};
    // The cursor is at (100, 50) on the left display. A frame for the right one replaces its image
    // but needs no new measurement; the left frame that follows starts one.
    world->live->frame(newRight);
    EXPECT_EQ(controller->captures().at(2).image.sharedBytes(), newRight.image.sharedBytes());
    EXPECT_TRUE(world->detection->jobs.empty());

    CapturedDisplay newLeft{left, blockImage(200, 100, Rect(0, 0, 10, 10))};
    controller->liveFrameArrived(newLeft, g);
    EXPECT_EQ(controller->captures().at(1).image.sharedBytes(), newLeft.image.sharedBytes());
    EXPECT_EQ(world->detection->jobs.size(), 1u);
}

TEST_F(ControllerTest, LiveCallbacksOfAnEarlierPassAreIgnored) {
    activatePass();
    auto oldFrame = world->live->frame;
    auto oldFailure = world->live->failure;
    controller->deactivate();
    activatePass();
    ASSERT_TRUE(session().active());
    const auto before = controller->captures().at(1).image.sharedBytes();

    // Both callbacks come from the first pass while the second is active. The frame would be valid
    // for the left display, so the pass it came from is the reason to drop it.
    oldFrame(CapturedDisplay{left, blockImage(200, 100, Rect(0, 0, 1, 1))});
    oldFailure(Failure{"stopped"});

    EXPECT_TRUE(session().active());
    EXPECT_EQ(controller->captures().at(1).image.sharedBytes(), before);
    EXPECT_EQ(session().message(), std::nullopt);
}

TEST_F(ControllerTest, LiveCaptureStoppingEndsThePassWithItsMessage) {
    struct Case {
        const char* name;
        bool atStart;
    } cases[] = {{"start fails", true}, {"stream stops later", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller->activate();
        world->capture->succeed({leftCapture()});
        world->queue.drain();
        world->figma->answer();
        world->queue.drain();
        ASSERT_TRUE(session().active());
        if (c.atStart) {
            world->live->finishStart(Failure{"refused"});
        } else {
            world->live->finishStart();
            world->queue.drain();
            world->live->failure(Failure{"the X server closed the connection."});
        }
        world->queue.drain();
        EXPECT_FALSE(session().active());
        // A final full stop is added where the reason lacks one: "refused" gains it, while the X
        // server's reason already ends with one and must not get two.
        EXPECT_EQ(session().message(),
                  c.atStart ? "Live screen capture stopped: refused."
                            : "Live screen capture stopped: the X server closed the connection.");
        EXPECT_EQ(world->diagnostics.size(), 1u);
        EXPECT_TRUE(world->settings->shown);
        EXPECT_GE(world->live->stops, 1);
        EXPECT_TRUE(controller->captures().empty());
    }
}

TEST_F(ControllerTest, ShortcutReregistersOnlyWhenTheBindingChanges) {
    const KeyBinding original = world->preferences->values().shortcuts.at("activate");
    struct Case {
        const char* name;
        KeyBinding binding;
        bool registers;
    } cases[] = {
        {"equal binding", original, false},
        {"label only", {original.key, original.modifiers, "d"}, true},
        {"other key", {3, original.modifiers, "F"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        world->preferences->update([&](PreferenceValues& v) { v.shortcuts["activate"] = c.binding; });
        // Creating the controller makes the first registration, so 1 means that the update added
        // none. The label takes part in the comparison: the same key and modifiers with the label
        // "d" register again.
        EXPECT_EQ(world->shortcut->registrations.size(), c.registers ? 2u : 1u);
        EXPECT_EQ(controller->registeredBinding(), c.binding);
    }
}

// The error text in the preferences is shared between the shortcut and other checks, so the
// controller may remove only the text it put there itself.
TEST_F(ControllerTest, RefusedShortcutClearsOnlyItsOwnErrorLater) {
    world->shortcut->accept = false;
    world->preferences->update([](PreferenceValues& v) { v.shortcuts["activate"] = {3, 0x100000, "F"}; });
    EXPECT_EQ(controller->registeredBinding(), std::nullopt);
    EXPECT_EQ(world->preferences->error(), "Global shortcut is unavailable. Choose another combination.");
    EXPECT_EQ(world->diagnostics,
              std::vector<std::string>{
                  "the global shortcut Ctrl+F could not be registered (another program may hold it); "
                  "retrying every 30 s"});

    // Accepted again: exactly that message goes away.
    world->shortcut->accept = true;
    world->preferences->update([](PreferenceValues& v) { v.shortcuts["activate"] = {5, 0x100000, "G"}; });
    EXPECT_EQ(world->preferences->error(), std::nullopt);
    EXPECT_EQ(controller->registeredBinding(), (KeyBinding{5, 0x100000, "G"}));

    // Any other message stays.
    world->preferences->setError("Already assigned to Distance.");
    world->preferences->update([](PreferenceValues& v) { v.shortcuts["activate"] = {4, 0x100000, "H"}; });
    EXPECT_EQ(world->preferences->error(), "Already assigned to Distance.");
}

TEST_F(ControllerTest, ASuspendedShortcutStaysReleasedUntilResumedWithTheBindingOfTheMoment) {
    // Held by another program at first, so a retry is pending.
    world->shortcut->accept = false;
    world->preferences->update([](PreferenceValues& v) { v.shortcuts["activate"] = {3, 0x100000, "F"}; });
    ASSERT_EQ(world->scheduled.size(), 1u);
    world->shortcut->accept = true;

    controller->suspendShortcut();
    EXPECT_EQ(world->shortcut->unregistrations, 1);
    EXPECT_EQ(controller->registeredBinding(), std::nullopt);
    // Counted after the suspension, so an attempt in one of the next three steps would show.
    const std::size_t tries = world->shortcut->registrations.size();

    // Neither a changed binding, nor opening the settings, nor the retry takes it back meanwhile.
    const KeyBinding recorded{40, 0x180000, "K"};
    world->preferences->update([&](PreferenceValues& v) { v.shortcuts["activate"] = recorded; });
    controller->openSettings();
    world->scheduled[0].work();
    EXPECT_EQ(world->shortcut->registrations.size(), tries);
    EXPECT_FALSE(world->shortcut->action);

    controller->resumeShortcut();
    ASSERT_EQ(world->shortcut->registrations.size(), tries + 1);
    // The binding's modifiers 0x180000 reach the registration as 0x900: bindings and registrations
    // use different flag values, which are converted on the way.
    EXPECT_EQ(world->shortcut->registrations.back(), (FakeShortcut::Registration{40, 0x900}));
    EXPECT_EQ(controller->registeredBinding(), recorded);
    controller->resumeShortcut();
    EXPECT_EQ(world->shortcut->registrations.size(), tries + 1) << "resuming twice registers once";
}

TEST_F(ControllerTest, UnpluggingADisplayWhileIdleDropsWhatLivedOnIt) {
    session().addGuide(true, left.id, 40);
    session().addGuide(false, right.id, 250);
    session().addSelection(Rect(10, 10, 20, 20), false);   // wholly on the left display
    session().addSelection(Rect(190, 10, 20, 20), false);  // across both
    session().addSelection(Rect(220, 10, 20, 20), false);  // on the right display

    world->displays->list = {left};
    // A selection survives if it lies wholly on the remaining display. The middle one spans x 190
    // to 210 and the left display ends at 200, so it goes although half of it is still on screen.
    // Guides go by their display id.
    world->displays->callback();

    ASSERT_EQ(session().guides().size(), 1u);
    EXPECT_EQ(session().guides()[0].displayID, left.id);
    ASSERT_EQ(session().selections().size(), 1u);
    EXPECT_EQ(session().selections()[0].rect, Rect(10, 10, 20, 20));
    ASSERT_EQ(world->presenter->presented.size(), 1u);
    EXPECT_EQ(world->presenter->presented[0], std::vector<DisplayGeometry>{left});
    EXPECT_EQ(controller->generation(), 0);
}

TEST_F(ControllerTest, UnpluggingADisplayDuringAPassStartsAFreshPass) {
    activatePass();
    const std::int64_t g = controller->generation();
    world->displays->list = {left};
    world->displays->callback();

    EXPECT_FALSE(session().active());
    EXPECT_TRUE(controller->activating());
    // Ending the old pass and starting the new one raise the generation by one each, so results of
    // the old captures cannot reach the new pass.
    EXPECT_EQ(controller->generation(), g + 2);
    EXPECT_EQ(world->capture->pending.size(), 1u);
    EXPECT_TRUE(controller->captures().empty());
}

TEST_F(ControllerTest, DeactivateEndsThePassButKeepsMeasurementsAndZoomLevel) {
    activatePass();
    session().addSelection(Rect(10, 10, 20, 20), false);
    session().setTool(Tool::zoom);
    controller->zoom().setLevel(3);
    // With the zoom tool a pointer move sets the lens anchor. Together with the presented image,
    // the gesture and the held Space below, this gives deactivate() something to clear.
    controller->pointerMoved({60, 60});
    controller->zoomImages().presented = leftCapture().image;
    session().setGesture(gesture::Area{{1, 1}, false});
    session().setSpaceHeld(true);
    // Drops what activation logged, so the comparisons below hold just the calls made by
    // deactivate() and their order.
    world->desktop->log.clear();
    world->presenter->log.clear();

    controller->deactivate();

    EXPECT_FALSE(session().active());
    EXPECT_FALSE(controller->activating());
    EXPECT_TRUE(controller->captures().empty());
    EXPECT_EQ(session().gesture(), std::nullopt);
    EXPECT_FALSE(session().spaceHeld());
    EXPECT_EQ(session().hover(), std::nullopt);
    EXPECT_EQ(session().selections().size(), 1u);
    EXPECT_EQ(controller->zoom().anchor, std::nullopt);
    EXPECT_EQ(controller->zoom().level(), 3);
    EXPECT_FALSE(controller->zoomImages().presented.has_value());
    EXPECT_EQ(world->images->editing.back(), false);
    EXPECT_EQ(world->presenter->log,
              (std::vector<std::string>{"hidePalette", "hideTolerance", "clickThrough"}));
    EXPECT_EQ(world->desktop->log, (std::vector<std::string>{"showCursor", "restore"}));
    // Zero shows that the hide made at activation has been matched by a show.
    EXPECT_EQ(world->desktop->hides, 0);
    EXPECT_FALSE(controller->cursorHidden());
    EXPECT_TRUE(controller->captureTask()->isCancelled());
}

TEST_F(ControllerTest, OpenSettingsDuringAPassEndsItFirst) {
    activatePass();
    // Starts from another section, because "General" is where openSettings() has to lead and a
    // controller already there would prove nothing.
    controller->setSettingsSection("Shortcuts");
    controller->openSettings();
    EXPECT_EQ(controller->settingsSection(), "General");
    EXPECT_FALSE(session().active());
    EXPECT_TRUE(world->settings->shown);
}

TEST_F(ControllerTest, ObservedFieldsNotifyOnlyOnRealChanges) {
    int activating = 0;
    int section = 0;
    controller->activatingChanged.connect([&] { ++activating; });
    controller->settingsSectionChanged.connect([&] { ++section; });
    controller->setSettingsSection("General");
    EXPECT_EQ(section, 0);
    controller->setSettingsSection("Units");
    EXPECT_EQ(section, 1);
    controller->deactivate();  // activating already false
    EXPECT_EQ(activating, 0);
    controller->activate();
    EXPECT_EQ(activating, 1);
}

namespace {

// Services may complete at once, inside the call.
class ImmediateCapture final : public ScreenCapturing {
  public:
    // Runs the completion before returning, so the controller's next step happens while activate()
    // is still on the stack. Code after the call has to cope with a pass that has already moved
    // on.
    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override {
        completion(Result<std::vector<CapturedDisplay>>::success({leftCapture()}));
    }
};
class ImmediateFigma final : public FigmaContextProviding {
  public:
    void context(std::vector<CapturedDisplay>, std::stop_token,
                 std::function<void(FigmaContextResult)> completion) override {
        completion({std::nullopt, "Screen pixels"});
    }
};

}  // namespace

TEST_F(ControllerTest, CaptureCompletingInsideTheCallStillActivates) {
    // The parts are handed over at creation, so swapping two services needs a new controller. It
    // shares the world's other fakes, and session() keeps reading the same session.
    controller.reset();
    AppControllerParts parts = world->parts();
    parts.capture = std::make_shared<ImmediateCapture>();
    parts.figma = std::make_shared<ImmediateFigma>();
    controller = AppController::create(parts);

    // No queue is drained: the capture and the context both complete inside this call, and the
    // session is active when it returns.
    controller->activate();
    EXPECT_TRUE(session().active());
    EXPECT_FALSE(controller->activating());
    EXPECT_EQ(controller->captures().size(), 1u);
    // The completion ran before capture() returned, and the task stored for this pass must not
    // look like one of an abandoned pass.
    EXPECT_FALSE(controller->captureTask()->isCancelled());
}

TEST_F(ControllerTest, EntryPointsOffTheMainThreadStopTheProgram) {
    // The statement starts a thread, and the "threadsafe" style runs the test binary afresh for
    // the child process instead of continuing from a plain fork, which is unreliable once threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread other([&] { controller->perform(Action::distance); });
            other.join();
        },
        "off the main thread");
}

TEST_F(ControllerTest, SettingsThatCannotBeSavedAreToldOncePerCause) {
    const std::string full =
        "Settings could not be saved to /config/kalbex/preferences.json (No space left on device).";
    world->store->failure = full;
    world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.2; });
    world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.3; });
    EXPECT_EQ(world->diagnostics, std::vector<std::string>{full});
    EXPECT_EQ(session().message(), full);

    world->store->failure.reset();
    // A save that succeeds ends the first occurrence, which is why the same failure is reported
    // again afterwards, giving two entries.
    world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.4; });
    world->store->failure = full;
    world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.5; });
    EXPECT_EQ(world->diagnostics, (std::vector<std::string>{full, full}));  // a new occurrence
}

TEST_F(ControllerTest, AShortcutHeldElsewhereIsToldOnceAndRetriedUntilItIsFree) {
    world->shortcut->accept = false;
    world->preferences->update([](PreferenceValues& v) { v.shortcuts["activate"] = {3, 0x100000, "F"}; });
    EXPECT_EQ(world->notices, std::vector<std::string>{AppController::shortcutMessage});
    EXPECT_EQ(world->diagnostics.size(), 1u);
    ASSERT_EQ(world->scheduled.size(), 1u);
    EXPECT_EQ(world->scheduled[0].delay, std::chrono::seconds(30));

    // Still held: tried again, told no more, retried later again.
    const std::size_t tries = world->shortcut->registrations.size();
    // Runs the scheduled retry by hand in place of waiting 30 seconds. It fails again, and so has
    // to queue its successor without a second notice or diagnostic.
    world->scheduled[0].work();
    EXPECT_EQ(world->shortcut->registrations.size(), tries + 1);
    EXPECT_EQ(world->diagnostics.size(), 1u);
    EXPECT_EQ(world->notices.size(), 1u);
    ASSERT_EQ(world->scheduled.size(), 2u);

    // Opening the settings tries at once; the pending retry is not doubled.
    controller->openSettings();
    // Two attempts beyond the stored count: the retry just run and the one made by opening the
    // settings. The scheduled list keeps entries that have run, so a size of 2 means one retry is
    // still waiting.
    EXPECT_EQ(world->shortcut->registrations.size(), tries + 2);
    EXPECT_EQ(world->scheduled.size(), 2u);

    // Let go: the next retry takes it and the message clears.
    world->shortcut->accept = true;
    world->scheduled[1].work();
    EXPECT_EQ(controller->registeredBinding(), (KeyBinding{3, 0x100000, "F"}));
    EXPECT_EQ(world->preferences->error(), std::nullopt);
    EXPECT_EQ(world->scheduled.size(), 2u);
    // The registration made by a retry must carry a working action and not merely occupy the key.
    world->shortcut->action();
    EXPECT_TRUE(controller->activating() || session().active());
}
