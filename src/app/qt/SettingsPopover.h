#pragma once

#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/qt/SettingsView.h"
#include "app/qt/ShortcutRecorder.h"
#include "controller/Presenting.h"
#include "platform/Platform.h"
#include "platform/Services.h"

class QWidget;

namespace kalbex {

// The settings in the form the platform asks for: a popup next to the tray icon, or a window of
// its own (fixed at the size of its tallest section, so changing sections never resizes it) that
// the compositor places. Each opening builds a fresh settings view from the current state; the view
// is discarded when the settings close (a click elsewhere for the popup, the window closed, Escape,
// a pass starting, a second click on the icon). Showing them again while open keeps the view and
// brings them to the front.
class SettingsPopover : public SettingsPresenting {
  public:
    SettingsPopover(std::shared_ptr<SoftwareUpdating> updater,
                    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback,
                    ShortcutRecorder::KeyTranslator virtualKey,
                    SettingsForm form = SettingsForm::popupBesideTray);
    ~SettingsPopover() override;
    SettingsPopover(const SettingsPopover&) = delete;
    SettingsPopover& operator=(const SettingsPopover&) = delete;

    // The tray icon the popup opens next to; held without ownership.
    void setAnchor(QSystemTrayIcon* anchor) { anchor_ = anchor; }
    // Where "Launch at login" is kept, and the program it starts.
    void setAutostart(std::shared_ptr<XdgAutostart> autostart, QString program) {
        autostart_ = std::move(autostart);
        program_ = std::move(program);
    }
    // Where the compositor's own binding starts a pass: the compositors whose configuration line the
    // Shortcuts page shows, and the clipboard its "Copy" button writes to.
    void setCompositorBinding(std::vector<Compositor> compositors,
                              std::shared_ptr<ClipboardWriting> clipboard) {
        compositors_ = std::move(compositors);
        clipboard_ = std::move(clipboard);
    }
    SettingsForm form() const { return form_; }

    bool hasAnchor() const override;
    bool isShown() const override;
    void show(SettingsPort& controller) override;
    void close() override;

    QWidget* window() const { return window_.get(); }
    // The view while the popup is open.
    SettingsView* view() const { return view_; }

  private:
    void place();
    void fitWindow();
    void discardView();

    SettingsForm form_;
    std::shared_ptr<SoftwareUpdating> updater_;
    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback_;
    ShortcutRecorder::KeyTranslator virtualKey_;
    std::shared_ptr<XdgAutostart> autostart_;
    QString program_;
    std::vector<Compositor> compositors_;
    std::shared_ptr<ClipboardWriting> clipboard_;
    QPointer<QSystemTrayIcon> anchor_;
    std::unique_ptr<QWidget> window_;
    QPointer<SettingsView> view_;
    // The icon's rectangle the popup was last placed by, and the timer that watches it move.
    QRect placedBy_;
    QTimer follow_;
    // The window is being shown afresh with its view kept (see show).
    bool remapping_ = false;
};

}  // namespace kalbex
