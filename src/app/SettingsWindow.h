#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>

#include "controller/Presenting.h"

class QSystemTrayIcon;

namespace kalbex {

class MeasurementSession;
class Preferences;

// A small window under the tray icon that stands in for the settings popover, which comes with a
// later change: it shows the shortcut that starts a pass and the program's latest message or error.
class SettingsWindow : public SettingsPresenting {
  public:
    SettingsWindow();
    ~SettingsWindow() override;

    // The tray icon the window opens under; held without ownership.
    void setAnchor(QSystemTrayIcon* anchor) { anchor_ = anchor; }

    bool hasAnchor() const override { return anchor_ != nullptr; }
    bool isShown() const override;
    void show(AppController& controller) override;
    void close() override;

    // The text shown, for tests.
    QString text() const;

  private:
    std::unique_ptr<QWidget> window_;
    QLabel* label_ = nullptr;
    QSystemTrayIcon* anchor_ = nullptr;
};

}  // namespace kalbex
