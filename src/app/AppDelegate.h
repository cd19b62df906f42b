#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class QScreen;

namespace kalbex {

class AppController;
class Platform;
class QtMainQueue;
class XdgPreferencesStore;
class SettingsPopover;

// The program's shell: builds the object graph once at launch, keeps the controller and the tray
// icon for the life of the program, and ends a running pass when the program loses the focus or quits.
class AppDelegate : public QObject {
  public:
    // `platform` outlives the delegate; `mainQueue` is the one it was made with.
    AppDelegate(Platform& platform, QtMainQueue& mainQueue);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // A click on the tray icon: the context (right) button toggles a pass, any other opens or
    // closes the settings.
    void statusClick(QSystemTrayIcon::ActivationReason reason);
    void applicationDidResignActive();
    void applicationWillTerminate();

    AppController* controller() const { return controller_.get(); }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }

  private:
    void endPass();
    // A desktop notification from the tray icon.
    void showNotice(const QString& text);
    // Sets up ahead of the first pass what it needs, so that it costs what later passes cost.
    void prepareFirstPass();
    void watchScreen(QScreen* screen);
    // The tray icon, where the desktop can show one; otherwise once a tray host appears.
    void makeStatusItem();

    Platform& platform_;
    QtMainQueue& mainQueue_;
    // Services the controller refers to without owning them; they outlive it.
    std::unique_ptr<XdgPreferencesStore> store_;
    std::shared_ptr<SettingsPopover> settings_;
    std::shared_ptr<AppController> controller_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QDBusServiceWatcher> trayHostWatch_;
    QString pendingNotice_;
    QTimer preparation_;
};

}  // namespace kalbex
