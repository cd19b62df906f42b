#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "panels/PanelSurface.h"

namespace kalbex {

class StandardPresentationAnimator;

// A floating panel's window: above the overlays (which bypass the window manager, as it does), never
// taking the focus, so an overlay keeps the keyboard while the panel takes clicks. Subclasses paint
// their content; the panel shows it revealed, or fading out smaller and blurred (a plain fade with
// reduced motion). Without a compositor nothing can fade: the content shows or goes at once.
class FloatingPanel : public QWidget, public PanelSurface {
    Q_OBJECT
    Q_PROPERTY(double reveal READ reveal WRITE setReveal)

  public:
    struct Environment {
        // Global points (y up) to Qt's screen coordinates.
        std::function<QRect(const Rect&)> toQt;
        std::function<bool()> compositing;
        std::function<bool()> reduceMotion;
    };

    FloatingPanel(QSize size, StandardPresentationAnimator& animator, Environment environment);

    void place(const Rect& frame) override;
    void setAcceptsMouse(bool accepts) override;
    bool acceptsMouse() const override { return acceptsMouse_; }
    void orderFront() override;
    void orderOut() override;
    void setRevealed(bool revealed) override;

    double reveal() const { return reveal_; }
    void setReveal(double reveal);

    bool translucent() const;
    bool reduceMotion() const;
    bool dark() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The content at full size and opacity, in the panel's coordinates.
    virtual void paintContent(QPainter& painter) = 0;
    // The glass's rectangle and corner radius: the shape kept without a compositor.
    virtual QRectF glassRect() const = 0;
    virtual double glassRadius() const = 0;
    // Children that paint content of their own: during a reveal they are drawn into the fading
    // picture instead of over it.
    virtual std::vector<QWidget*> paintingChildren() const { return {}; }

    StandardPresentationAnimator& animator_;

  private:
    void updateShape();

    Environment environment_;
    bool acceptsMouse_ = true;
    double reveal_ = 0;
    QImage content_;
};

}  // namespace kalbex
