#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace kalbex {

class AppController;
class QtMainQueue;
class X11CompositorWatch;
class X11DesktopEnvironment;
class X11Displays;
class XdgPreferencesStore;
class SettingsPopover;

// The program's shell: builds the object graph once at launch, keeps the controller and the tray
// icon for the life of the program, and ends a running pass when the program loses the focus or quits.
class AppDelegate : public QObject {
  public:
    AppDelegate();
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

    // Services the controller refers to without owning them; they outlive it.
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<XdgPreferencesStore> store_;
    std::shared_ptr<SettingsPopover> settings_;
    std::shared_ptr<AppController> controller_;
    std::shared_ptr<X11DesktopEnvironment> desktop_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<X11CompositorWatch> compositorWatch_;
    QString pendingNotice_;
};

}  // namespace kalbex
