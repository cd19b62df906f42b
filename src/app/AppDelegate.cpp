#include "app/AppDelegate.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/StandInServices.h"
#include "app/WaylandStandIns.h"
#include "app/qt/SettingsPopover.h"
#include "controller/AppController.h"
#include "controller/BackgroundDetection.h"
#include "designtool/BackgroundRunning.h"
#include "designtool/FigmaContext.h"
#include "designtool/atspi/AccessibilityBusTrust.h"
#include "designtool/atspi/AtspiAccessibility.h"
#include "images/qt/QtImageOverlays.h"
#include "overlay/qt/QtOverlayPresenter.h"
#include "overlay/wayland/WaylandClipboard.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "overlay/wayland/WaylandPointerWarp.h"
#include "platform/DistributionUpdates.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/wayland/WaylandCapture.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"
#include "platform/x11/X11Capture.h"
#include "platform/x11/X11CompositorWatch.h"
#include "platform/x11/X11Cursor.h"
#include "platform/x11/X11DesktopEnvironment.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "platform/x11/X11KeyTable.h"
#include "platform/x11/X11LiveCapture.h"
#include "platform/x11/X11PointerCatcher.h"
#include "platform/x11/X11PointerTracker.h"
#include "platform/x11/X11ReduceMotion.h"
#include "platform/x11/X11Stacking.h"
#include "platform/x11/X11WindowShape.h"
#include "platform/x11/XcbShortcut.h"
#include "platform/x11/XcbSupport.h"
#include "preferences/XdgAutostart.h"
#include "preferences/XdgPreferencesStore.h"

namespace kalbex {

namespace {

// A dot in a ring with four ticks: the crosshair symbol of the tray.
QIcon statusIcon() {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = side;
        QPen pen(QColor(236, 236, 236), s / 12);
        painter.setPen(pen);
        painter.drawEllipse(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
        painter.drawLine(QPointF(s / 2, s * 0.04), QPointF(s / 2, s * 0.26));
        painter.drawLine(QPointF(s / 2, s * 0.74), QPointF(s / 2, s * 0.96));
        painter.drawLine(QPointF(s * 0.04, s / 2), QPointF(s * 0.26, s / 2));
        painter.drawLine(QPointF(s * 0.74, s / 2), QPointF(s * 0.96, s / 2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(252, 69, 77));
        painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.1, s * 0.1);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// After the tray icon is up: the preparation keeps the main thread and the X server busy for a while.
constexpr int preparationDelay = 250;  // ms
// Display changes come as several signals; the preparation waits until they are over.
constexpr int settleDelay = 1000;  // ms

}  // namespace

AppDelegate::AppDelegate(Platform platform, WaylandConnection* connection)
    : platform_(platform), connection_(connection) {}

AppDelegate::~AppDelegate() {
    statusItem_.reset();
    // The controller goes first: its services refer to the store, and their worker threads post to
    // the main queue. Each joins its threads as it goes and posts nothing once that began, so the
    // queue, which goes last, outlives every post.
    controller_.reset();
    settings_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. No window and no taskbar entry: the tray icon is the program's only presence.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // 2. The measuring state and the user's settings.
    mainQueue_ = std::make_unique<QtMainQueue>();
    store_ = std::make_unique<XdgPreferencesStore>();
    auto session = std::make_shared<MeasurementSession>();
    auto preferences = std::make_shared<Preferences>(*store_);

    // 3. The services, and 4. the controller, which wires the preferences, the display observer and
    // the global shortcut.
    AppControllerParts parts;
    parts.session = session;
    parts.preferences = preferences;
    if (platform_ == Platform::wayland) {
        makeWaylandServices(parts);
    } else {
        makeX11Services(parts);
    }
    parts.notify = [this](const std::string& text) { showNotice(QString::fromStdString(text)); };
    parts.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, this, std::move(work));
    };
    controller_ = AppController::create(std::move(parts));
    if (auto capture = clearingCapture_.lock()) {
        capture->setController(controller_);
    }

    // 5. The tray icon.
    statusItem_ = std::make_unique<QSystemTrayIcon>(statusIcon());
    statusItem_->setToolTip(QStringLiteral("Kalbex screen measurement"));
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { statusClick(reason); });
    statusItem_->show();
    if (!pendingNotice_.isEmpty()) {
        showNotice(std::exchange(pendingNotice_, {}));
    }

    // 6. The settings open under the icon.
    settings_->setAnchor(statusItem_.get());

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // On Wayland Qt's windows never have the keys during a pass (our overlays have them).
        if (state != Qt::ApplicationActive && desktop_ && desktop_->focusOnAnotherProgram()) {
            applicationDidResignActive();
        }
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });

    // 7. What the first pass needs is prepared once the icon is up, and again once the displays
    // changed.
    preparation_.setSingleShot(true);
    connect(&preparation_, &QTimer::timeout, this, [this] { prepareFirstPass(); });
    preparation_.start(preparationDelay);
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        preparation_.start(settleDelay);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { preparation_.start(settleDelay); });

    // 8. The first launch shows the settings by itself.
    if (!controller_->preferences().values().onboardingComplete) {
        controller_->openSettings();
    }
}

void AppDelegate::makeX11Services(AppControllerParts& parts) {
    auto liveCapture = std::make_shared<X11LiveCapture>(*mainQueue_);
    auto shortcut = std::make_shared<XcbShortcut>();
    auto desktop = std::make_shared<X11DesktopEnvironment>();
    desktop_ = desktop;
    auto displays = std::make_shared<X11Displays>();
    displays_ = displays;
    auto capture = std::make_shared<X11Capture>(*displays, *mainQueue_);
    capture_ = capture;
    std::weak_ptr<X11Capture> weakCapture = capture;
    std::weak_ptr<X11LiveCapture> weakLive = liveCapture;
    capture->onCaptured([weakLive](const std::vector<CapturedDisplay>& images) {
        if (auto live = weakLive.lock()) {
            live->setStillImages(images);
        }
    });
    auto pointer = std::make_shared<X11PointerTracker>();
    auto catcher = std::make_shared<X11PointerCatcher>();
    auto presenter = std::make_shared<QtOverlayPresenter>(
        [weakCapture, weakLive, catcher](std::uint32_t window, bool added) {
            if (auto c = weakCapture.lock()) {
                added ? c->addOwnWindow(window) : c->removeOwnWindow(window);
            }
            if (auto live = weakLive.lock()) {
                added ? live->addOwnWindow(window) : live->removeOwnWindow(window);
            }
            if (!added) {
                catcher->forget(window);
            }
        },
        [] {
            xcb_connection_t* connection = xcb::qtConnection();
            return !connection || xcb::compositorRunning(connection);
        },
        X11KeyTable::virtualKey, [pointer](QPointF qtGlobal) { return pointer->pointAt(qtGlobal); });
    presenter_ = presenter;
    auto reduceMotion = std::make_shared<X11ReduceMotion>(xcb::qtConnection());
    presenter->setReduceMotion([reduceMotion] { return reduceMotion->reduceMotion(); });
    auto images = std::make_shared<QtImageOverlays>([] {
        xcb_connection_t* connection = xcb::qtConnection();
        return !connection || xcb::compositorRunning(connection);
    });
    std::weak_ptr<QtImageOverlays> weakImages = images;
    presenter->setWindowsAbove([weakImages] {
        auto i = weakImages.lock();
        return i ? i->windowing().shownWindows() : std::vector<QWidget*>();
    });
    presenter->setStacking([catcher](const std::vector<std::uint32_t>& order) {
        X11Stacking::stackOnTop(catcher->withCatchers(order));
    });
    presenter->setBlankReporting([weakCapture](std::uint32_t window, bool blank) {
        if (auto c = weakCapture.lock()) {
            c->setBlankOwnWindow(window, blank);
        }
    });
    presenter->setInputPassThrough(
        [catcher](std::uint32_t window, bool passThrough) { catcher->setPassThrough(window, passThrough); });
    // The controller owns the images' services along with them.
    std::shared_ptr<ImageOverlayController> imageOverlay(images, &images->controller());
    presenter->setWindowShaping(X11WindowShape::apply);
    settings_ = std::make_shared<SettingsPopover>(std::make_shared<DistributionUpdates>(),
                                                  std::make_shared<SilentAlignmentFeedback>(),
                                                  X11KeyTable::virtualKey);
    settings_->setAutostart(std::make_shared<XdgAutostart>(XdgPreferencesStore::processVariable),
                            QCoreApplication::applicationFilePath());

    parts.imageOverlay = imageOverlay;
    parts.presentation = presenter;
    compositorWatch_ = std::make_unique<X11CompositorWatch>(
        [weakPresenter = std::weak_ptr<QtOverlayPresenter>(presenter), weakImages](bool running) {
            if (auto p = weakPresenter.lock()) {
                p->compositorChanged(running);
            }
            if (auto i = weakImages.lock()) {
                i->windowing().compositorChanged();
            }
        });
    parts.desktop = desktop;
    parts.detection = std::make_shared<BackgroundDetection>(*mainQueue_);
    parts.alignmentFeedback = std::make_shared<SilentAlignmentFeedback>();
    parts.liveCapture = liveCapture;
    parts.capture = capture;
    parts.displays = displays;
    parts.clipboard = std::make_shared<QtClipboard>();
    parts.cursor = std::make_shared<X11Cursor>(pointer);
    designToolRunner_ = std::make_unique<WorkerBackgroundRunner>(*mainQueue_);
    accessibilityTrust_ = std::make_unique<AccessibilityBusTrust>();
    frontmost_ = std::make_unique<X11FrontmostApplication>(*desktop);
    accessibility_ = std::make_shared<AtspiAccessibility>();
    accessibility_->setScreens(QtCoordinates::currentScreens());
    parts.figma = std::make_shared<FigmaContext>(
        *frontmost_, *accessibilityTrust_, *displays,
        std::make_shared<FigmaSnapshotReader>(accessibility_, std::make_shared<SteadyClock>()),
        *designToolRunner_);
    parts.shortcut = shortcut;
    parts.settingsPresenter = settings_;
}

void AppDelegate::makeWaylandServices(AppControllerParts& parts) {
    WaylandConnection& connection = *connection_;
    auto displays = std::make_shared<WaylandDisplays>(connection);
    auto capture = std::make_shared<WaylandCapture>(connection, *displays, *mainQueue_);
    std::weak_ptr<WaylandDisplays> weakDisplays = displays;
    auto presenter = std::make_shared<WaylandOverlayPresenter>(
        connection,
        [&connection, weakDisplays](const DisplayGeometry& display) -> wl_output* {
            auto d = weakDisplays.lock();
            auto output = d ? d->output(display.id) : std::nullopt;
            return output ? connection.output(output->globalName) : nullptr;
        },
        X11KeyTable::virtualKey);
    auto clipboard = std::make_shared<WaylandClipboard>(
        connection, [weak = std::weak_ptr<WaylandOverlayPresenter>(presenter)]() -> std::uint32_t {
            auto p = weak.lock();
            return p ? p->input().lastInputSerial() : 0;
        });
    settings_ = std::make_shared<SettingsPopover>(std::make_shared<DistributionUpdates>(),
                                                  std::make_shared<SilentAlignmentFeedback>(),
                                                  X11KeyTable::virtualKey);
    settings_->setAutostart(std::make_shared<XdgAutostart>(XdgPreferencesStore::processVariable),
                            QCoreApplication::applicationFilePath());
    parts.imageOverlay = std::make_shared<NoImageOverlays>();
    parts.presentation = presenter;
    parts.desktop = std::make_shared<WaylandDesktop>(presenter, displays);
    parts.detection = std::make_shared<BackgroundDetection>(*mainQueue_);
    parts.alignmentFeedback = std::make_shared<SilentAlignmentFeedback>();
    parts.liveCapture = std::make_shared<WaylandLiveCapture>();
    auto clearingCapture = std::make_shared<OverlayClearingCapture>(capture, presenter, displays);
    clearingCapture_ = clearingCapture;
    parts.capture = clearingCapture;
    parts.displays = displays;
    parts.clipboard = clipboard;
    parts.cursor = std::make_shared<WaylandPointerWarp>(connection);
    parts.figma = std::make_shared<NoDesignToolContext>();
    parts.shortcut = std::make_shared<CompositorShortcut>();
    parts.settingsPresenter = settings_;
}

void AppDelegate::showNotice(const QString& text) {
    // Told before the icon is up (at launch): shown as soon as it is.
    if (!statusItem_ || !statusItem_->isVisible()) {
        pendingNotice_ = text;
        return;
    }
    statusItem_->showMessage(QStringLiteral("Kalbex"), text, QSystemTrayIcon::Warning);
}

void AppDelegate::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { preparation_.start(settleDelay); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { preparation_.start(settleDelay); });
}

void AppDelegate::prepareFirstPass() {
    if (accessibility_) {
        accessibility_->setScreens(QtCoordinates::currentScreens());
    }
    // A pass that runs or starts leaves behind what the next one needs by itself.
    if (!controller_ || controller_->session().active() || controller_->activating()) {
        return;
    }
    auto displays = displays_.lock();
    auto presenter = presenter_.lock();
    auto capture = capture_.lock();
    if (!displays || !presenter || !capture) {
        return;
    }
    // The windows first: their requests would wait behind the capture's read of the screen.
    presenter->prepare(displays->displays(), *controller_);
    capture->prepare();
}

void AppDelegate::statusClick(QSystemTrayIcon::ActivationReason reason) {
    if (!controller_) {
        return;
    }
    if (reason == QSystemTrayIcon::Context) {
        controller_->toggleActivation();
        return;
    }
    // A quick second left click arrives as a double click; it toggles like any other.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) {
        return;
    }
    if (settings_->isShown()) {
        settings_->close();
    } else {
        controller_->openSettings();
    }
}

void AppDelegate::applicationDidResignActive() {
    endPass();
}

void AppDelegate::applicationWillTerminate() {
    endPass();
}

void AppDelegate::endPass() {
    // A pass that is still starting is left alone.
    if (controller_ && controller_->session().active()) {
        controller_->deactivate();
    }
}

}  // namespace kalbex
