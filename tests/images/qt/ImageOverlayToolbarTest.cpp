/*
 * Tests the Qt side of the image overlay: real windows, toolbar controls and drawing, under a real
 * ImageOverlayController. Only the reader and the scheduler are fakes. The tests click buttons and
 * move the slider, then compare the controller's state with what the widgets show. Whether a
 * compositing manager is present is decided by a flag in the fixture, which the windowing reads
 * through a function.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLocale>

#include "images/ImageFakes.h"
#include "images/ImageOverlayController.h"
#include "images/qt/ImageOverlayControls.h"
#include "images/qt/ImageOverlayToolbar.h"
#include "images/qt/QtImageOverlayWindowing.h"
#include "images/qt/QtOverlayImage.h"
#include "images/qt/QtOverlayImageWindow.h"
#include "panels/qt/StandardPresentationAnimator.h"

namespace kalbex {
namespace {

std::shared_ptr<const OverlayImage> solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return std::make_shared<QtOverlayImage>(image);
}

class ImageToolbarTest : public ::testing::Test {
  protected:
    // Fixes the number format, so that texts such as "50%" do not depend on the machine's locale.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }

    // Call it after editing has been switched on, since adding an image alone makes no toolbar.
    ImageOverlayControls& controls() {
        auto* toolbar = dynamic_cast<const ImageOverlayToolbar*>(images.controls());
        EXPECT_NE(toolbar, nullptr);
        return toolbar->controls();
    }

    fakes::FakeReader reader;
    fakes::ManualScheduler scheduler;
    StandardPresentationAnimator animator;
    bool compositing = true;
    // The function reads the flag at each call, so a test can change it at any time. The
    // controller comes after the windowing and is therefore destroyed before it.
    QtImageOverlayWindowing windowing{animator, [this] { return compositing; }};
    ImageOverlayController images{reader, scheduler, animator, windowing};
};

TEST_F(ImageToolbarTest, ControlsFollowTheSelection) {
    images.setEditing(true);
    ImageOverlayControls& c = controls();
    EXPECT_EQ(c.openButton()->accessibleName(), "Add image");
    EXPECT_FALSE(c.slider()->isEnabled());
    EXPECT_FALSE(c.deleteButton()->isEnabled());
    EXPECT_TRUE(c.pasteButton()->isEnabled());
    EXPECT_TRUE(c.approveButton()->isEnabled());
    EXPECT_EQ(c.percentage()->text(), "50%");
    EXPECT_EQ(c.toolTip(), "Drag an image to move it. Paste adds another image.");

    // The new image is selected at once, which turns the open button from adding to changing.
    images.addImage(solid(40, 20, Qt::red), std::nullopt);
    EXPECT_EQ(c.openButton()->accessibleName(), "Change image");
    EXPECT_EQ(c.openButton()->toolTip(), "Change image");
    EXPECT_TRUE(c.slider()->isEnabled());
    EXPECT_TRUE(c.deleteButton()->isEnabled());

    // The slider's left end is 5 %.
    c.slider()->setValue(c.slider()->minimum());
    EXPECT_DOUBLE_EQ(images.selectedOpacity(), 0.05);
    EXPECT_EQ(c.percentage()->text(), "5%");

    // A failed paste shows its message as the row's help until the next add or delete.
    reader.clipboard = ImageRead::nothing();
    c.pasteButton()->click();
    EXPECT_EQ(c.toolTip(), "Copy an image, then paste again.");
    // Deleting the image also clears the message, so the usual help returns, and with no selection
    // the percentage falls back to half.
    c.deleteButton()->click();
    EXPECT_EQ(c.toolTip(), "Drag an image to move it. Paste adds another image.");
    EXPECT_TRUE(images.items().empty());
    EXPECT_EQ(c.percentage()->text(), "50%");

    compositing = false;
    // Changing the flag notifies nobody; this call is what makes the toolbar renew its help text.
    windowing.compositorChanged();
    EXPECT_EQ(c.toolTip(),
              "Drag an image to move it. Paste adds another image. Without a compositing manager "
              "images are shown opaque, whatever their opacity.");
}

TEST_F(ImageToolbarTest, ImageIsDrawnWithItsOpacityOrOpaqueWithoutACompositor) {
    images.addImage(solid(40, 20, QColor(255, 0, 0)), std::nullopt);
    auto& window = dynamic_cast<QtOverlayImageWindow&>(images.items()[0]->window());
    EXPECT_EQ(window.size(), QSize(40, 20));
    // Converted to a format without premultiplied colours, so that alpha and colour can be read
    // separately. Half opacity gives 0.5 * 255 = 127.5, hence 128 with a tolerance of 2.
    QImage drawn = window.view().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NEAR(qAlpha(drawn.pixel(20, 10)), 128, 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window.view())->text(QAccessible::Value), "50% opacity");
    EXPECT_EQ(window.view().objectName(), "image.overlay");

    compositing = false;
    // No change was announced this time: the view has to ask about compositing while it paints.
    // The image's own opacity is still 0.5, yet the pixel must come out opaque.
    drawn = window.view().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn.pixel(20, 10), qRgba(255, 0, 0, 255));
}

TEST_F(ImageToolbarTest, LargeImagesKeepOnlyThePixelsTheirWindowShows) {
    images.addImage(solid(3840, 2160, Qt::blue), std::nullopt);
    auto& window = dynamic_cast<QtOverlayImageWindow&>(images.items()[0]->window());
    const QImage& kept = window.view().image();
    // The window's width is in logical pixels, so the device pixel ratio turns it into real ones.
    // The extra pixel allows for rounding up.
    EXPECT_LE(kept.width(), window.width() * window.devicePixelRatio() + 1);
    EXPECT_LT(kept.width(), 3840);
    // Both sides are rounded to whole pixels, so the proportions can differ slightly from the
    // source's.
    EXPECT_NEAR(double(kept.width()) / kept.height(), 3840.0 / 2160, 0.01);
}

}  // namespace
}  // namespace kalbex
