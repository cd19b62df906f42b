#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "images/ImageOverlayWindowing.h"

namespace kalbex {

class ImageOverlayController;
class ImageOverlayControls;
class StandardPresentationAnimator;
class ToolbarAppearanceEffect;

// The toolbar's window (418 × 60 points): a translucent rounded panel, inset 8 points, that hosts
// the controls. It fades in from a slightly smaller, blurred panel when the controller's
// presentation becomes visible, and back out when it is hidden (only fading with reduced motion).
class ImageOverlayToolbar : public QWidget, public ImageToolbarWindow {
    Q_OBJECT
    Q_PROPERTY(double appearance READ appearance WRITE setAppearance)

  public:
    struct Environment {
        StandardPresentationAnimator* animator = nullptr;
        std::function<bool()> reduceMotion;
        std::function<bool()> compositing;
    };

    // A window of its own; with a `host`, a child of it instead (a panel drawn off screen).
    ImageOverlayToolbar(ImageOverlayController& controller, Environment environment, QWidget* host = nullptr);
    ~ImageOverlayToolbar() override;

    const OverlayImageWindow* parent() const override { return parent_; }
    void attach(OverlayImageWindow& parent) override;
    void detachFromImage() override;
    void setOrigin(Point origin) override;
    void setIgnoresMouse(bool ignores) override;
    void orderFront() override;
    void orderOut() override;

    // 0 hidden, 1 shown; animated between.
    double appearance() const { return appearance_; }
    void setAppearance(double appearance);

    ImageOverlayControls& controls() const { return *controls_; }

    // The compositing manager started or stopped: without one the window cannot be translucent, so
    // it is cut to the shape of its panel.
    void compositingChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ImageOverlayController& controller_;
    Environment environment_;
    QWidget* surface_;
    ImageOverlayControls* controls_;
    ToolbarAppearanceEffect* effect_;
    double appearance_ = 0;
    OverlayImageWindow* parent_ = nullptr;
    QPointer<QWidget> parentWidget_;
    std::size_t visibleConnection_ = 0;
};

}  // namespace kalbex
