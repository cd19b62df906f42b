#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "controller/OverlayViewPorts.h"
#include "core/DisplayGeometry.h"
#include "overlay/qt/OverlayView.h"

namespace kalbex {

// The transparent, frameless window over one display that hosts its OverlayView. It stays above
// other windows without the window manager (override-redirect) and never takes the focus when shown;
// keys reach it through a keyboard grab while it is the key window of a pass.
class OverlayWindow : public QWidget {
  public:
    OverlayWindow(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                  OverlayViewHost host);
    ~OverlayWindow() override;

    const DisplayGeometry& geometry() const { return overlay_->geometry(); }
    OverlayView& overlay() { return *overlay_; }

    // Lets pointer events through to the windows below (true) or takes them (false), without
    // unmapping the window: through `native` when given (the platform's own way to it), else through
    // Qt's window flag.
    using InputPassThrough = std::function<void(std::uint32_t window, bool passThrough)>;
    void setClickThrough(bool clickThrough, const InputPassThrough& native = {});
    bool clickThrough() const { return clickThrough_; }

    // Takes or gives back the keyboard of the whole desktop.
    void setKey(bool key);
    bool isKey() const { return key_; }

    // Runs `then` once, on a later turn of the event loop, after the view's next paint went out.
    // Several wait side by side.
    void afterNextPaint(std::function<void()> then);

    // Told true once the view has painted nothing for a while (long enough for a compositor to
    // show it), and false as soon as it paints again after that.
    using BlankReporting = std::function<void(std::uint32_t window, bool blank)>;
    void setBlankReporting(BlankReporting report) { blankReporting_ = std::move(report); }
    // Takes back a blank reported: the window may show something without painting (no compositor).
    void forgetBlank();
    // Whether the paints stopped too recently to tell a blank yet; tests wait for the answer.
    bool blankUndecided() const { return blankDelay_->isActive(); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    OverlayView* overlay_ = nullptr;
    bool clickThrough_ = false;
    std::optional<bool> nativeClickThrough_;  // as last set through the platform
    bool key_ = false;
    std::vector<std::function<void()>> afterPaint_;
    BlankReporting blankReporting_;
    QTimer* blankDelay_ = nullptr;
    bool blankReported_ = false;
};

}  // namespace kalbex
