#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class QScreen;

namespace kalbex {

class AppController;
class QtMainQueue;
class X11CompositorWatch;
class QtOverlayPresenter;
class X11Capture;
class X11DesktopEnvironment;
class X11Displays;
class XdgPreferencesStore;
class SettingsPopover;
class WorkerBackgroundRunner;
class AccessibilityBusTrust;
class AtspiAccessibility;
class X11FrontmostApplication;
class WaylandConnection;
class OverlayClearingCapture;
struct AppControllerParts;

// The program's shell: builds the object graph once at launch, keeps the controller and the tray
// icon for the life of the program, and ends a running pass when the program loses the focus or quits.
class AppDelegate : public QObject {
  public:
    // The windowing system the program runs on, chosen at start-up from the session.
    enum class Platform { x11, wayland };

    // On Wayland, `connection` is the program's own connection to the compositor; it outlives the
    // delegate.
    explicit AppDelegate(Platform platform = Platform::x11, WaylandConnection* connection = nullptr);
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
    // The services of each platform, into the controller's parts.
    void makeX11Services(AppControllerParts& parts);
    void makeWaylandServices(AppControllerParts& parts);
    void endPass();
    // A desktop notification from the tray icon.
    void showNotice(const QString& text);
    // Sets up ahead of the first pass what it needs, so that it costs what later passes cost.
    void prepareFirstPass();
    void watchScreen(QScreen* screen);

    Platform platform_;
    WaylandConnection* connection_;
    // Services the controller refers to without owning them; they outlive it.
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<XdgPreferencesStore> store_;
    std::shared_ptr<SettingsPopover> settings_;
    // What the design-tool context reads with; declared before the controller, which owns the
    // context, so that its thread and facilities outlive it.
    std::unique_ptr<WorkerBackgroundRunner> designToolRunner_;
    std::unique_ptr<AccessibilityBusTrust> accessibilityTrust_;
    std::unique_ptr<X11FrontmostApplication> frontmost_;
    std::shared_ptr<AtspiAccessibility> accessibility_;
    std::shared_ptr<AppController> controller_;
    std::shared_ptr<X11DesktopEnvironment> desktop_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<X11CompositorWatch> compositorWatch_;
    QString pendingNotice_;
    // Services of the controller that the first pass is prepared with.
    std::weak_ptr<X11Displays> displays_;
    std::weak_ptr<X11Capture> capture_;
    std::weak_ptr<QtOverlayPresenter> presenter_;
    std::weak_ptr<OverlayClearingCapture> clearingCapture_;
    QTimer preparation_;
};

}  // namespace kalbex
