/*
 * Drives an ImageOverlayController through fakes for the image reader, scheduler, animator and
 * windowing, so that no real window, clipboard or clock is involved. A test sets what the reader
 * will answer, calls the controller, and then looks at its items, selection and message and at
 * what the fake windows recorded. Scheduled steps and animations wait until settle() runs them,
 * which lets a test look at the state between a request and its completion. User input is played
 * by calling press, dragTo and release on a fake window.
 */
#include <gtest/gtest.h>

#include <memory>

#include "images/ImageFakes.h"
#include "images/ImagePlacement.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using fakes::image;

// The controller is declared last, so it is built after the four fakes it works with and destroyed
// before them. It is held by pointer so that a test can destroy it early and go on using the
// fakes.
class ImageOverlayControllerTest : public ::testing::Test {
  protected:
    fakes::FakeReader reader;
    fakes::ManualScheduler scheduler;
    fakes::ManualAnimator animator;
    fakes::FakeWindowing windowing;
    std::unique_ptr<ImageOverlayController> images =
        std::make_unique<ImageOverlayController>(reader, scheduler, animator, windowing);

    // The index is the place in the controller's current list, not the order of creation: deleting
    // or replacing an image shifts the ones after it. An index past the end throws.
    fakes::FakeImageWindow& window(std::size_t i) {
        return static_cast<fakes::FakeImageWindow&>(images->items().at(i)->window());
    }
    // Runs the zero-delay steps and finishes the animations, as the main loop would.
    void settle() {
        // The steps go first because a step can start an animation, which finishAll then
        // completes. In the other order that animation would be left pending.
        scheduler.runAll();
        animator.finishAll();
    }
};

TEST_F(ImageOverlayControllerTest, AddingSelectsTheNewImageAtHalfOpacityCentredAndClearsTheMessage) {
    // An empty clipboard leaves a message behind, so that the add below has something to clear.
    reader.clipboard = ImageRead::nothing();
    images->pasteImage();
    ASSERT_EQ(images->message(), "Copy an image, then paste again.");

    images->addImage(image(3500, 2100), std::nullopt);
    ASSERT_EQ(images->items().size(), 1u);
    const OverlayImageItem& item = *images->items()[0];
    EXPECT_EQ(images->selectedID(), item.id());
    EXPECT_EQ(images->message(), std::nullopt);
    EXPECT_EQ(item.opacity(), 0.5);
    EXPECT_EQ(window(0).alpha, 0.5);
    EXPECT_TRUE(window(0).shown);
    // The visible frame is 1400 × 900 at x = 20: 980 × 588, centred in it.
    const Rect frame = window(0).frame();
    // The scale is 0.28, bound by the width: 980 / 3500. That leaves x = 20 + (1400 - 980) / 2 =
    // 230 and y = (900 - 588) / 2 = 156. The tolerance is there because 0.28 has no exact binary
    // form.
    EXPECT_NEAR(frame.x, 230, 1e-9);
    EXPECT_NEAR(frame.y, 156, 1e-9);
    EXPECT_NEAR(frame.width, 980, 1e-9);
    EXPECT_NEAR(frame.height, 588, 1e-9);
    // Not editing: click-through, and no toolbar.
    EXPECT_TRUE(window(0).ignores);
    EXPECT_EQ(windowing.toolbarsMade, 0);

    images->setEditing(true);
    // A window made while editing must take the mouse from the start, without another switch. This
    // image is smaller than the space allowed, so it keeps its own size.
    images->addImage(image(100, 50), std::nullopt);
    EXPECT_FALSE(windowing.made.back()->ignores);
    EXPECT_EQ(images->items().back()->window().frame().size(), (Size{100, 50}));
}

TEST_F(ImageOverlayControllerTest, FailuresSetTheirMessageAndChangeNothingElse) {
    // This image has to outlive all the cases; the counts of 1 in the loop stand for it.
    images->addImage(image(10, 10), std::nullopt);
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* message;
    } cases[] = {
        {"zero width", [&] { images->addImage(image(0, 10), std::nullopt); }, imageCouldNotBeOpenedMessage},
        {"negative height", [&] { images->addImage(image(10, -1), std::nullopt); },
         imageCouldNotBeOpenedMessage},
        {"no image", [&] { images->addImage(nullptr, std::nullopt); }, imageCouldNotBeOpenedMessage},
        {"unreadable clipboard",
         [&] {
             reader.clipboard = ImageRead::unreadable();
             images->pasteImage();
         },
         imageCouldNotBeOpenedMessage},
        {"unreadable file",
         [&] {
             reader.file = ImageRead::unreadable();
             images->openImage();
         },
         imageCouldNotBeOpenedMessage},
        {"empty clipboard",
         [&] {
             reader.clipboard = ImageRead::nothing();
             images->pasteImage();
         },
         copyAnImageMessage},
        {"no screen",
         [&] {
             windowing.screenList.clear();
             images->addImage(image(10, 10), std::nullopt);
         },
         imageCouldNotBeOpenedMessage},
    };
    for (const Case& c : cases) {
        images->addImage(image(10, 10), std::nullopt);  // clears the message
        // The add above selected its own image, so this removes that one and leaves the first
        // image alone. Each case thus starts with one item, no selection and no message.
        images->deleteSelected();
        c.act();
        EXPECT_EQ(images->message(), c.message) << c.name;
        EXPECT_EQ(images->items().size(), 1u) << c.name;
        EXPECT_EQ(windowing.log->alive, 1) << c.name;
        // Puts the default screens back after the case that cleared them. Without a screen the add
        // at the top of a following pass would be refused, so this keeps the cases independent of
        // their order.
        windowing.screenList = fakes::FakeWindowing().screenList;
    }
}

TEST_F(ImageOverlayControllerTest, CancelledFileChoiceChangesNothing) {
    images->setEditing(true);
    images->addImage(image(10, 10), std::nullopt);
    reader.clipboard = ImageRead::nothing();
    // Leaves a message standing, to show that a cancelled choice does not clear it. The same empty
    // answer means different things: from the clipboard it sets this message, from the file choice
    // it does nothing.
    images->pasteImage();
    const auto selected = images->selectedID();
    reader.file = ImageRead::nothing();
    images->openImage();
    EXPECT_EQ(reader.fileChoices, 1);
    EXPECT_EQ(images->message(), copyAnImageMessage);
    EXPECT_EQ(images->selectedID(), selected);
    EXPECT_EQ(images->items().size(), 1u);
}

// A clipboard served by another program answers later: the image comes then, and an answer that
// comes after the controller went does nothing.
TEST_F(ImageOverlayControllerTest, APasteAnsweredLaterAddsItsImageThenAndNothingOnceTheControllerWent) {
    // From here on the reader keeps the request open until answer() is called, in place of
    // answering within pasteImage.
    reader.deferred = true;
    images->setEditing(true);
    images->pasteImage();
    EXPECT_TRUE(images->items().empty());
    EXPECT_EQ(images->message(), std::nullopt);
    reader.answer(ImageRead::of(image(120, 80)));
    ASSERT_EQ(images->items().size(), 1u);
    EXPECT_EQ(images->selectedID(), images->items()[0]->id());
    EXPECT_TRUE(windowing.toolbar->shown);

    images->pasteImage();
    reader.answer(ImageRead::unreadable());
    EXPECT_EQ(images->message(), imageCouldNotBeOpenedMessage);

    images->pasteImage();
    // Destroys the controller while a paste is still open. The answer below must neither reach it
    // nor make a window, hence no living windows at the end.
    images.reset();
    reader.answer(ImageRead::of(image(10, 10)));
    EXPECT_EQ(windowing.log->alive, 0);
}

TEST_F(ImageOverlayControllerTest, OpeningReplacesTheSelectedImageKeepingItsPlaceAndOpacity) {
    images->setEditing(true);
    images->addImage(image(200, 100), std::nullopt);
    images->addImage(image(300, 300), std::nullopt);
    images->addImage(image(50, 50), std::nullopt);
    const Uuid first = images->items()[0]->id();
    const Uuid third = images->items()[2]->id();
    // Valid only until openImage below, which destroys this window when it replaces the image.
    fakes::FakeImageWindow& old = window(1);
    old.moveTo({40, 60});
    images->select(images->items()[1]->id());
    images->setSelectedOpacity(0.8);

    reader.file = ImageRead::of(image(400, 200));
    images->openImage();

    ASSERT_EQ(images->items().size(), 3u);
    EXPECT_EQ(images->items()[0]->id(), first);
    // The replacement goes to the end of the list and the old item is removed, so the third image
    // moves up to index 1.
    EXPECT_EQ(images->items()[1]->id(), third);
    const OverlayImageItem& added = *images->items()[2];
    EXPECT_EQ(images->selectedID(), added.id());
    // The corner is the old window's and the size is the new image's, which fits the screen
    // without scaling.
    EXPECT_EQ(added.window().frame(), Rect(40, 60, 400, 200));
    EXPECT_EQ(added.opacity(), 0.8);
    EXPECT_EQ(window(2).alpha, 0.8);
    EXPECT_EQ(windowing.log->orderedOut, 1);
    EXPECT_EQ(windowing.log->alive, 3);
    // The toolbar went with the new image.
    EXPECT_EQ(windowing.toolbar->parent(), &added.window());

    // Nothing selected: a chosen file adds.
    images->setEditing(true);
    // Switching editing on a second time has cleared the selection, so there is nothing to replace
    // and the count rises from 3 to 4.
    reader.file = ImageRead::of(image(10, 10));
    images->openImage();
    EXPECT_EQ(images->items().size(), 4u);
}

TEST_F(ImageOverlayControllerTest, DeleteRemovesTheSelectedImageOnly) {
    images->setEditing(true);
    for (int i = 0; i < 3; ++i) {
        images->addImage(image(10 + i, 10), std::nullopt);
    }
    const Uuid a = images->items()[0]->id();
    const Uuid c = images->items()[2]->id();
    images->select(images->items()[1]->id());
    reader.clipboard = ImageRead::nothing();
    images->pasteImage();
    int itemChanges = 0;
    // Connected after the three adds, so that the count covers the delete alone.
    images->itemsChanged.connect([&] { ++itemChanges; });

    images->deleteSelected();
    ASSERT_EQ(images->items().size(), 2u);
    EXPECT_EQ(images->items()[0]->id(), a);
    EXPECT_EQ(images->items()[1]->id(), c);
    EXPECT_EQ(images->selectedID(), std::nullopt);
    EXPECT_EQ(images->message(), std::nullopt);
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(windowing.log->alive, 2);
    // The toolbar stays, without a selection, at its place near the bottom of the screen.
    EXPECT_TRUE(windowing.toolbar->shown);
    EXPECT_EQ(windowing.toolbar->parent(), nullptr);
    // The toolbar is 418 wide and centred in the visible frame, whose middle is x = 20 + 700 =
    // 720: 720 - 209 = 511. It stands 100 above the bottom edge.
    EXPECT_EQ(windowing.toolbar->origin, (Point{511, 100}));

    // Nothing selected: nothing happens, the message stays.
    images->pasteImage();
    images->deleteSelected();
    EXPECT_EQ(images->items().size(), 2u);
    EXPECT_EQ(images->message(), copyAnImageMessage);
}

TEST_F(ImageOverlayControllerTest, EditingSwitchesClickThroughAndTheSecondSwitchOnDeselects) {
    images->addImage(image(10, 10), std::nullopt);
    images->addImage(image(20, 10), std::nullopt);
    images->setEditing(true);
    EXPECT_FALSE(window(0).ignores);
    EXPECT_FALSE(window(1).ignores);
    EXPECT_TRUE(images->selectedID()) << "the first switch keeps the selection";
    // Switching on while already on is the way to deselect; it does not end editing.
    images->setEditing(true);
    EXPECT_EQ(images->selectedID(), std::nullopt);

    // A press selects while editing, brings the image to the front and shows the toolbar under it.
    const int fronts = window(0).frontOrders;
    window(0).press();
    EXPECT_EQ(images->selectedID(), images->items()[0]->id());
    EXPECT_EQ(window(0).frontOrders, fronts + 1);
    EXPECT_EQ(windowing.toolbar->parent(), &window(0));

    // Ending the pass mid-drag ends the drag; the selection survives.
    int dragEnds = 0;
    // Wraps the controller's own callback to count its calls. The original is copied first and
    // still called, since the controller has to hear that the drag ended.
    auto ended = window(0).callbacks.dragEnded;
    window(0).callbacks.dragEnded = [&] {
        ++dragEnds;
        ended();
    };
    // The press above was not released, so window 0 is still in a drag here, while window 1 has
    // none to cancel.
    images->setEditing(false);
    EXPECT_TRUE(window(0).ignores);
    EXPECT_TRUE(window(1).ignores);
    EXPECT_FALSE(window(0).dragging);
    EXPECT_EQ(window(0).cancelledDrags, 1);
    EXPECT_EQ(window(1).cancelledDrags, 0);
    EXPECT_EQ(dragEnds, 1);
    EXPECT_EQ(images->selectedID(), images->items()[0]->id());

    // Not editing, a press selects nothing.
    window(1).press();
    EXPECT_EQ(images->selectedID(), images->items()[0]->id());
}

TEST_F(ImageOverlayControllerTest, ToolbarShowAndHideIgnoreStaleSteps) {
    images->setEditing(true);
    // Fatal, because the lines below dereference the toolbar.
    ASSERT_NE(windowing.toolbar, nullptr);
    EXPECT_TRUE(windowing.toolbar->shown);
    EXPECT_FALSE(windowing.toolbar->ignores);
    // Showing happens in two parts: the window is put up at once, but the presentation turns
    // visible in a scheduled step, so that the change can be animated.
    EXPECT_FALSE(images->presentation().visible()) << "visible only on the next turn";
    settle();
    EXPECT_TRUE(images->presentation().visible());
    EXPECT_EQ(animator.animations.back(), PresentationAnimation::timingCurve(0.23, 1, 0.32, 1, 0.16));

    // A show followed at once by a hide: the show's step is stale and never makes it visible.
    images->setEditing(false);
    images->setEditing(true);
    images->setEditing(false);
    EXPECT_TRUE(windowing.toolbar->ignores);
    // Runs the outdated show step together with the last hide. If the step were still honoured,
    // the toolbar would come back after editing had ended.
    settle();
    EXPECT_FALSE(images->presentation().visible());
    EXPECT_FALSE(windowing.toolbar->shown);

    // A hide followed by a show before the hide's animation ended: the hide's completion is stale.
    images->setEditing(true);
    settle();
    images->setEditing(false);
    images->setEditing(true);
    // The first hide is still unfinished when the show is asked for. If its completion were
    // honoured now, it would take down the toolbar that has just been shown again.
    settle();
    EXPECT_TRUE(windowing.toolbar->shown);
    EXPECT_TRUE(images->presentation().visible());
    // The one toolbar window is reused through all these shows and hides.
    EXPECT_EQ(windowing.toolbarsMade, 1);

    // Approve hides and deselects once the hide is done.
    images->addImage(image(10, 10), std::nullopt);
    settle();
    // The selection is kept while the toolbar fades, and goes together with the toolbar's parent
    // when the hide completes.
    images->approve();
    EXPECT_TRUE(images->selectedID()) << "deselected only when the hide completes";
    settle();
    EXPECT_EQ(images->selectedID(), std::nullopt);
    EXPECT_FALSE(windowing.toolbar->shown);
    EXPECT_EQ(windowing.toolbar->parent(), nullptr);
}

TEST_F(ImageOverlayControllerTest, ReducedMotionShowsWithoutAnimation) {
    windowing.reduced = true;
    images->setEditing(true);
    settle();
    EXPECT_TRUE(images->presentation().visible());
    // With reduced motion the change still passes through the animator, but with no animation
    // given.
    for (const auto& a : animator.animations) {
        EXPECT_EQ(a, std::nullopt);
    }
}

TEST_F(ImageOverlayControllerTest, ToolbarFollowsTheSelectedImageWhenItMovesButNotDuringADrag) {
    images->setEditing(true);
    images->addImage(image(400, 200), std::nullopt);
    fakes::FakeImageWindow& w = window(0);
    // The image is centred at (520, 350), so its middle is x = 720. The toolbar, 418 by 60, gets x
    // = 720 - 209 = 511 and y = 350 - 4 - 60 = 286.
    EXPECT_EQ(windowing.toolbar->origin, (Point{511, 286})) << "4 points under the image";
    w.moveTo({100, 500});
    EXPECT_EQ(windowing.toolbar->origin, (Point{91, 436}));
    w.press();
    w.dragTo({200, 500});
    EXPECT_EQ(windowing.toolbar->origin, (Point{91, 436})) << "a child window moves by itself";
    // The release makes the controller place the toolbar anew from the image's final frame: 200 +
    // 200 - 209 = 191.
    w.release();
    EXPECT_EQ(windowing.toolbar->origin, (Point{191, 436}));
}

TEST_F(ImageOverlayControllerTest, SelectedOpacityWithoutSelectionReadsHalfAndIgnoresWrites) {
    EXPECT_EQ(images->selectedOpacity(), 0.5);
    // With nothing selected the value is dropped, not kept for the next image.
    images->setSelectedOpacity(0.9);
    EXPECT_EQ(images->selectedOpacity(), 0.5);
    images->addImage(image(10, 10), std::nullopt);
    images->setSelectedOpacity(0.05);
    EXPECT_EQ(images->selectedOpacity(), 0.05);
    EXPECT_EQ(window(0).alpha, 0.05);
}

TEST_F(ImageOverlayControllerTest, CallbacksAndStepsOutlivingTheControllerDoNothing) {
    images->setEditing(true);
    images->addImage(image(10, 10), std::nullopt);
    // Leaves toolbar steps waiting in the scheduler, to be run by settle() after the controller is
    // gone.
    images->setEditing(false);
    // A copy, because the window that owns the callbacks is destroyed with the controller.
    ImageViewCallbacks callbacks = windowing.made[0]->callbacks;
    images.reset();
    EXPECT_EQ(windowing.log->alive, 0);
    // There is no result to compare from here on: the calls have to return without touching the
    // destroyed controller.
    callbacks.select();
    callbacks.dragEnded();
    callbacks.moved();
    settle();
}

}  // namespace
}  // namespace kalbex
