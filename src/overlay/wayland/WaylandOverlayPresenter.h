#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/Presenting.h"
#include "core/ThreadAffinity.h"
#include "overlay/qt/OverlayView.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlayRole.h"

struct wl_output;
struct wl_surface;

namespace kalbex {

class OffscreenOverlay;
class WaylandConnection;
class WaylandOverlayInput;
class WaylandOverlaySurface;
class FloatingPanels;
class WaylandPanelHost;
class WaylandShmBuffer;

// The overlays of a pass as surfaces of our own connection, one per output, in the overlay role the
// desktop offers. During a pass
// they take the pointer and the keys; after it they stay drawn (pinned selections) and let both
// through. A surface over an unchanged display is kept for the next pass.
//
// The tool palette and the tolerance panel are surfaces of their own over the overlay of their
// display; the context menu is drawn inside the view.
class WaylandOverlayPresenter : public OverlayPresenting {
  public:
    // The output a display is on; null when it is gone.
    using OutputLookup = std::function<wl_output*(const DisplayGeometry&)>;
    using KeyTranslator = std::function<std::optional<std::uint16_t>(std::uint32_t nativeScanCode)>;

    // `role` makes each overlay surface cover its output.
    WaylandOverlayPresenter(WaylandConnection& connection, WaylandOverlayRoleMaking role,
                            OutputLookup outputs, KeyTranslator virtualKey);
    ~WaylandOverlayPresenter() override;
    WaylandOverlayPresenter(const WaylandOverlayPresenter&) = delete;
    WaylandOverlayPresenter& operator=(const WaylandOverlayPresenter&) = delete;

    void present(const std::vector<DisplayGeometry>& displays, PresenterPort& controller) override;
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

    // Takes away the overlays that only show what stays drawn after a pass, before the screen is
    // copied for the next one: the compositor's copy has every surface in it, ours too. The next
    // present() shows the drawing again on fresh surfaces, which the compositor also gives the
    // pointer where it already is (a surface that only starts to take input is not entered until
    // the pointer moves).
    void withdrawPassiveOverlays();

    // Readies the screen for the copy of a pass: withdraws the passive overlays, shows a transparent
    // overlay on every display that takes the pointer and hides it there, and calls `ready` once
    // the compositor has drawn a frame without it (compositors that draw the pointer into their
    // image would put it into the copy, where the user measures), or after a short wait when the
    // pointer enters none. The next present() shows the pass on those surfaces.
    void hidePointerForCapture(const std::vector<DisplayGeometry>& displays,
                               std::weak_ptr<PresenterPort> controller, std::function<void()> ready);

    WaylandOverlayInput& input() { return *input_; }
    // Surfaces of others (the reference images) that take the pointer like the panels.
    void setMorePointerTargets(std::function<WaylandOverlayInput::PointerTarget*(wl_surface*)> lookup) {
        morePointerTargets_ = std::move(lookup);
    }
    // Lets a window of Qt's (a file dialog) have the keys during a pass, or takes them back.
    void lendKeyboard(bool lent);
    const std::vector<std::unique_ptr<WaylandOverlaySurface>>& surfaces() const { return surfaces_; }
    void setReduceMotion(std::function<bool()> reduceMotion) { reduceMotion_ = std::move(reduceMotion); }
    // The pointer's global point when it is over one of the overlays.
    std::optional<Point> pointerLocation() const;

  private:
    OffscreenOverlay* overlayOf(wl_surface* surface) const;
    bool passRunning() const;
    void applyInput();
    void bury(std::unique_ptr<WaylandOverlaySurface> surface);
    std::unique_ptr<WaylandOverlaySurface> makeSurface(const DisplayGeometry& display);
    void captureReady();
    // The frame of the display under the pointer (the session's cursor when it is over none of
    // ours), global points.
    std::optional<Rect> displayUnderPointer(PresenterPort& controller) const;
    // Runs `show` with the display under the pointer once it is known (or a moment later) unless
    // `request` changed meanwhile.
    void onDisplayUnderPointer(PresenterPort& controller, int& request,
                               std::function<void(PresenterPort&, const Rect&)> show, int tries = 30);

    ThreadAffinity mainThread_;
    WaylandConnection& connection_;
    WaylandOverlayRoleMaking role_;
    OutputLookup outputs_;
    KeyTranslator virtualKey_;
    std::function<bool()> reduceMotion_;
    std::unique_ptr<WaylandOverlayInput> input_;
    std::unique_ptr<WaylandPanelHost> panelHost_;
    std::unique_ptr<FloatingPanels> panels_;
    int paletteRequest_ = 0;
    int toleranceRequest_ = 0;
    std::weak_ptr<PresenterPort> controller_;
    std::vector<std::unique_ptr<WaylandOverlaySurface>> surfaces_;
    // Surfaces replaced while one of their own handlers may still run: they go on the next turn.
    std::vector<std::unique_ptr<WaylandOverlaySurface>> buried_;
    bool interactive_ = false;
    bool keyboardLent_ = false;
    std::function<WaylandOverlayInput::PointerTarget*(wl_surface*)> morePointerTargets_;
    std::shared_ptr<std::vector<std::unique_ptr<WaylandShmBuffer>>> pool_;
    std::function<void()> captureReady_;
    QTimer noPointer_;
    QTimer notShown_;
    QObject context_;
};

}  // namespace kalbex
