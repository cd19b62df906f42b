#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/Presenting.h"
#include "core/ThreadAffinity.h"
#include "platform/Services.h"

class QWidget;

namespace kalbex {

class OverlayWindow;
class FloatingPanels;
class QtPanelHost;
struct OverlayViewHost;

// The overlays of a pass as Qt windows, one per display, replaced at each present (a window over an
// unchanged display is kept and starts afresh). Our window ids are reported to `ownWindows` (the
// capture leaves them out) as they come and go.
//
// Without a compositing manager transparent pixels show black, so the overlays then paint the pass's
// capture as an opaque background, and after the pass they hide unless pinned selections must stay
// drawn. The tool palette and the tolerance panel float above the overlays.
class QtOverlayPresenter : public OverlayPresenting {
  public:
    // added = true when a window of ours appears, false when it goes away.
    using OwnWindowTracking = std::function<void(std::uint32_t window, bool added)>;
    // Whether a compositing manager runs now; without one the platform is taken to blend
    // translucent windows itself.
    using CompositorProbe = std::function<bool()>;

    // The platform's scan code of a key as the logic's key code.
    using KeyTranslator = std::function<std::optional<std::uint16_t>(std::uint32_t nativeScanCode)>;
    // The pointer's global point at physical-pixel resolution for an event at a Qt position.
    using PointerResolver = std::function<std::optional<Point>(QPointF qtGlobal)>;

    explicit QtOverlayPresenter(OwnWindowTracking ownWindows = {}, CompositorProbe compositor = {},
                                KeyTranslator virtualKey = {}, PointerResolver precisePointer = {});
    ~QtOverlayPresenter() override;
    QtOverlayPresenter(const QtOverlayPresenter&) = delete;
    QtOverlayPresenter& operator=(const QtOverlayPresenter&) = delete;

    void present(const std::vector<DisplayGeometry>& displays, PresenterPort& controller) override;
    // Makes the windows of a pass over these displays ahead of it, hidden: native windows and backing
    // stores of their full size, whose memory is written once. The next present() shows them instead
    // of making new ones; windows made earlier for displays that are no longer listed go.
    void prepare(const std::vector<DisplayGeometry>& displays, PresenterPort& controller);
    void setInteractive(bool interactive) override;
    void refresh() override;
    void displayNow() override;
    void focusWindow(Point at) override;
    void showPalette(PresenterPort& controller) override;
    void showTolerancePanel(PresenterPort& controller) override;
    void hidePalette() override;
    void hideTolerancePanel() override;
    void setPaletteSuppressed(bool suppressed) override;
    Rect paletteFrame() const override;

    // Shapes a window of ours to these rectangles of its physical pixels; absent: its whole area.
    using WindowShaping =
        std::function<void(std::uint32_t window, const std::optional<std::vector<QRect>>& pixels)>;
    // Without a compositor, what stays drawn after a pass is then shown by overlays shaped to exactly
    // those pixels, over the live desktop, instead of over the frozen picture of the pass.
    void setWindowShaping(WindowShaping shaping);

    // The compositing manager started or stopped. Without one a translucent window is black: a
    // running pass paints its capture as the background instead, after-pass overlays hide; with
    // one back, the transparent form returns.
    void compositorChanged(bool running);

    // Whether the desktop asks for reduced motion (read at each use); off when unset.
    void setReduceMotion(std::function<bool()> reduceMotion);
    FloatingPanels& panels() { return *panels_; }
    // Windows that stay above the overlays (the reference images and their toolbar), bottom to top.
    void setWindowsAbove(std::function<std::vector<QWidget*>()> shown) { windowsAbove_ = std::move(shown); }
    // The platform's way of stacking windows of ours on top, bottom to top, that leaves the ones in
    // place alone (else each is raised in turn), and of letting the pointer through an overlay (else
    // Qt's window flag).
    using Stacking = std::function<void(const std::vector<std::uint32_t>& bottomToTop)>;
    void setStacking(Stacking stacking) { stacking_ = std::move(stacking); }
    using InputPassThrough = std::function<void(std::uint32_t window, bool passThrough)>;
    // Told which overlays show nothing now (see OverlayWindow::setBlankReporting); never while there
    // is no compositor. Set before the first window is made.
    using BlankReporting = std::function<void(std::uint32_t window, bool blank)>;
    void setBlankReporting(BlankReporting report) { blankReporting_ = std::move(report); }
    void setInputPassThrough(InputPassThrough passThrough) { inputPassThrough_ = std::move(passThrough); }

    const std::vector<OverlayWindow*>& windows() const { return windows_; }
    const std::vector<OverlayWindow*>& preparedWindows() const { return prepared_; }
    bool interactive() const { return interactive_; }

  private:
    OverlayViewHost host();
    OverlayWindow* makeWindow(const DisplayGeometry& display);
    void closeWindows();
    void closeWindows(const std::vector<OverlayWindow*>& windows);
    void show(OverlayWindow* window);
    void showWaiting();
    // The palette shown from now on waits until `first` (else the overlay under the pointer) has
    // painted once.
    void holdPalette(OverlayWindow* first);
    void releasePalette();
    // On the display under the pointer.
    void showPaletteNow(const std::weak_ptr<PresenterPort>& controller);
    void updateVisibility();
    void takeKeyboard(OverlayWindow* window);
    // Whether a pass runs or starts: its overlays hold the keyboard even while they let the pointer
    // through (the image tool).
    bool passRunning() const;
    // Qt closes an open popup when a window of another kind is shown: overlays wait until it has
    // closed, outside a pass for the settings, during one for an overlay's context menu (the pass
    // closed the others). True when they must; a retry of `again` is set up.
    bool waitForPopup(void (QtOverlayPresenter::*again)());
    bool ownsPopup(const QWidget* popup) const;
    // Overlays, then the windows above them, then the panels, on top of the screen.
    void restack();
    void unshape(OverlayWindow* window);

    ThreadAffinity mainThread_;
    OwnWindowTracking ownWindows_;
    CompositorProbe compositor_;
    KeyTranslator virtualKey_;
    PointerResolver precisePointer_;
    WindowShaping shaping_;
    std::vector<OverlayWindow*> shaped_;
    // The controller whose new captures (live frames) repaint frozen backgrounds.
    std::weak_ptr<PresenterPort> observed_;
    std::size_t capturesConnection_ = 0;
    std::weak_ptr<PresenterPort> controller_;
    std::vector<OverlayWindow*> windows_;
    std::vector<OverlayWindow*> prepared_;          // hidden until a present() takes them
    std::vector<QPointer<OverlayWindow>> waiting_;  // shown after the window under the pointer
    bool interactive_ = false;
    bool frozen_ = false;
    bool labelsDrawn_ = false;
    bool paletteHeld_ = false;
    int paletteHold_ = 0;
    std::weak_ptr<PresenterPort> paletteWanted_;
    std::function<std::vector<QWidget*>()> windowsAbove_;
    Stacking stacking_;
    InputPassThrough inputPassThrough_;
    BlankReporting blankReporting_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::function<bool()>> reduceMotion_ = std::make_shared<std::function<bool()>>();
    std::unique_ptr<QtPanelHost> panelHost_;
    std::unique_ptr<FloatingPanels> panels_;
};

}  // namespace kalbex
