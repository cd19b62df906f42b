#include "app/AppDelegate.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/DesktopNotification.h"
#include "app/qt/CompositorBinding.h"
#include "app/qt/SettingsPopover.h"
#include "controller/AppController.h"
#include "controller/BackgroundDetection.h"
#include "core/KeyTable.h"
#include "platform/NullServices.h"
#include "platform/Platform.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtMainQueue.h"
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

AppDelegate::AppDelegate(Platform& platform, QtMainQueue& mainQueue)
    : platform_(platform), mainQueue_(mainQueue) {}

AppDelegate::~AppDelegate() {
    statusItem_.reset();
    // The controller goes first: its services refer to the store, and their worker threads post to
    // the main queue. Each joins its threads as it goes and posts nothing once that began, so the
    // queue, which goes last, outlives every post.
    controller_.reset();
    settings_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. No window and no taskbar entry: the tray icon is the program's only presence. Windows that
    // do open (the settings on Wayland) carry the desktop entry's name as their application id.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kalbex.Kalbex"));

    // 2. The measuring state and the user's settings.
    store_ = std::make_unique<XdgPreferencesStore>();
    auto session = std::make_shared<MeasurementSession>();
    auto preferences = std::make_shared<Preferences>(*store_);

    // 3. The services, and 4. the controller, which wires the preferences, the display observer and
    // the global shortcut.
    AppControllerParts parts;
    parts.session = session;
    parts.preferences = preferences;
    platform_.makeServices(parts);
    settings_ = std::make_shared<SettingsPopover>(std::make_shared<DistributionUpdates>(),
                                                  std::make_shared<SilentAlignmentFeedback>(),
                                                  keytable::virtualKey, platform_.settingsForm());
    settings_->setAutostart(std::make_shared<XdgAutostart>(XdgPreferencesStore::processVariable),
                            QCoreApplication::applicationFilePath());
    if (parts.shortcut && !parts.shortcut->registersItself()) {
        // Through Qt's clipboard: the click on "Copy" reached Qt's connection, whose input serial the
        // compositor asks for; the pass's clipboard speaks for the overlays' own connection.
        settings_->setCompositorBinding(compositorsToShow(XdgPreferencesStore::processVariable),
                                        std::make_shared<QtClipboard>());
    }
    parts.settingsPresenter = settings_;
    parts.detection = std::make_shared<BackgroundDetection>(mainQueue_);
    parts.alignmentFeedback = std::make_shared<SilentAlignmentFeedback>();
    parts.notify = [this](const std::string& text) { showNotice(QString::fromStdString(text)); };
    parts.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, this, std::move(work));
    };
    controller_ = AppController::create(std::move(parts));
    platform_.controllerMade(controller_);

    // 5. The tray icon, under which the settings open.
    makeStatusItem();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && platform_.focusOnAnotherProgram()) {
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

void AppDelegate::makeStatusItem() {
    // On Wayland an icon lives only in a StatusNotifierItem host (a bar's tray); without one Qt
    // would fall back to an X11 tray icon that cannot exist there. The icon comes when a host does.
    if (platform_.family() == PlatformFamily::wayland && !QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!trayHostWatch_) {
            trayHostWatch_ = std::make_unique<QDBusServiceWatcher>(
                QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                QDBusServiceWatcher::WatchForRegistration);
            connect(trayHostWatch_.get(), &QDBusServiceWatcher::serviceRegistered, this,
                    [this] { QTimer::singleShot(500, this, [this] { makeStatusItem(); }); });
        }
        if (!pendingNotice_.isEmpty()) {
            showNotice(std::exchange(pendingNotice_, {}));
        }
        return;
    }
    if (statusItem_) {
        return;
    }
    trayHostWatch_.reset();
    statusItem_ = std::make_unique<QSystemTrayIcon>(statusIcon());
    statusItem_->setToolTip(QStringLiteral("Kalbex screen measurement"));
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { statusClick(reason); });
    statusItem_->show();
    settings_->setAnchor(statusItem_.get());
    if (!pendingNotice_.isEmpty()) {
        showNotice(std::exchange(pendingNotice_, {}));
    }
}

void AppDelegate::showNotice(const QString& text) {
    // Without an icon to show it from, the desktop's notification service shows it.
    if (!statusItem_ && trayHostWatch_) {
        postDesktopNotification("Kalbex", text.toStdString());
        return;
    }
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
    if (controller_) {
        platform_.prepareFirstPass(*controller_);
    }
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
