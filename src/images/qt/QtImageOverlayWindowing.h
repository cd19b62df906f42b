#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "images/ImageOverlayWindowing.h"

namespace kalbex {

class StandardPresentationAnimator;

// The image windows and the toolbar as Qt windows. They stay above normal windows by themselves;
// above the overlays only when stacked after them, in the order shownWindows() gives.
class QtImageOverlayWindowing : public ImageOverlayWindowing {
  public:
    // `compositing` tells whether a compositing manager runs: without one the images are opaque.
    QtImageOverlayWindowing(StandardPresentationAnimator& animator, std::function<bool()> compositing);
    ~QtImageOverlayWindowing() override;

    std::vector<ImageScreen> screens() const override;
    std::optional<Point> pointer() const override;
    bool reduceMotion() const override { return false; }
    std::unique_ptr<OverlayImageWindow> makeImageWindow(std::shared_ptr<const OverlayImage> image, Rect frame,
                                                        bool ignoresMouse,
                                                        ImageViewCallbacks callbacks) override;
    std::unique_ptr<ImageToolbarWindow> makeToolbar(ImageOverlayController& controller) override;

    // The shown images, then the toolbar: bottom to top, as they stack in front of the overlays.
    std::vector<QWidget*> shownWindows() const;
    // The compositing manager started or stopped: the images are drawn again, blended or opaque.
    void compositorChanged();

  private:
    StandardPresentationAnimator& animator_;
    std::function<bool()> compositing_;
    std::vector<QPointer<QWidget>> images_;
    QPointer<QWidget> toolbar_;
};

}  // namespace kalbex
