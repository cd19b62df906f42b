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
#include "platform/Services.h"

class QWidget;

namespace kalbex {

// The settings as a popup next to the tray icon. Each opening builds a fresh settings view from
// the current state; the view is discarded when the popup closes (a click elsewhere, Escape, a
// pass starting, a second click on the icon). Showing it again while open keeps the view.
class SettingsPopover : public SettingsPresenting {
  public:
    SettingsPopover(std::shared_ptr<SoftwareUpdating> updater,
                    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback,
                    ShortcutRecorder::KeyTranslator virtualKey);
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

    bool hasAnchor() const override;
    bool isShown() const override;
    void show(SettingsPort& controller) override;
    void close() override;

    QWidget* window() const { return window_.get(); }
    // The view while the popup is open.
    SettingsView* view() const { return view_; }

  private:
    void place();
    void discardView();

    std::shared_ptr<SoftwareUpdating> updater_;
    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback_;
    ShortcutRecorder::KeyTranslator virtualKey_;
    std::shared_ptr<XdgAutostart> autostart_;
    QString program_;
    QPointer<QSystemTrayIcon> anchor_;
    std::unique_ptr<QWidget> window_;
    QPointer<SettingsView> view_;
    // The icon's rectangle the popup was last placed by, and the timer that watches it move.
    QRect placedBy_;
    QTimer follow_;
};

}  // namespace kalbex
