#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "controller/ZoomLensShowing.h"
#include "core/DisplayGeometry.h"
#include "core/PixelBuffer.h"
#include "overlay/ZoomControls.h"
#include "session/ZoomSession.h"

namespace kalbex {

// The zoom lens inside an overlay: the captured pixels around the anchor magnified without
// smoothing (each backing pixel a sharp square), a centre mark and a hairline border, over a strip
// with the level wheel and the "Live"/"Freezed" label. It never takes pointer events. Main thread
// only.
class ZoomLensView : public QWidget {
    Q_OBJECT

  public:
    explicit ZoomLensView(QWidget* overlay);

    // Shows the lens for `display` with `image`; hidden when the lens belongs elsewhere.
    void present(const ZoomSession& session, const DisplayGeometry& display, const PixelBuffer& image);
    // Hides it and forgets what it showed; the next presentation does not animate.
    void dismiss();

    void setReduceMotion(std::function<bool()> reduceMotion) { reduceMotion_ = std::move(reduceMotion); }
    // Told whenever the lens repaints itself, for a host that paints it without a window.
    void setRepaintHook(std::function<void()> hook) { repaintHook_ = std::move(hook); }
    // The seconds the wheel and label animate on; a steady clock unless a test sets another.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // What was last presented, for painting and for tests.
    const std::optional<PixelBuffer>& image() const { return image_; }
    double wheelSelection() const { return wheel_.value(clock_()); }
    double modeFrozen() const { return mode_.value(clock_()); }
    bool isAnimating() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintCanvas(QPainter& painter);
    void paintWheel(QPainter& painter, const QRectF& frame);
    void paintMode(QPainter& painter, const QRectF& frame);
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }

    std::optional<ZoomSession> session_;
    std::optional<DisplayGeometry> display_;
    std::optional<PixelBuffer> image_;
    ZoomControls::ModeState modeState_;
    ZoomControls::ScaleState scaleState_;
    CurveTransition mode_;
    CurveTransition wheel_;
    std::function<bool()> reduceMotion_;
    std::function<double()> clock_;
    QTimer frameTimer_;
    std::function<void()> repaintHook_;
    struct WheelKey {
        double selection;
        qreal ratio;
        QRgb colour;
        QSizeF size;
        bool operator==(const WheelKey&) const = default;
    };
    std::optional<WheelKey> wheelImageKey_;
    QImage wheelImage_;
};

// The lens as the controller drives it.
class ZoomLensAdapter : public ZoomLensShowing {
  public:
    explicit ZoomLensAdapter(ZoomLensView* view) : view_(view) {}
    void update(const ZoomSession& session, const DisplayGeometry& display,
                const PixelBuffer& image) override {
        view_->present(session, display, image);
    }
    void hide() override { view_->dismiss(); }

  private:
    ZoomLensView* view_;
};

}  // namespace kalbex
