#include "desktops/wayland/WaylandPlatform.h"

#include <wayland-client.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdlib>

#include "controller/AppController.h"
#include "core/KeyTable.h"
#include "designtool/DesignToolReading.h"
#include "designtool/DesignToolRecognition.h"
#include "desktops/Desktops.h"
#include "desktops/wayland/OverlayClearingCapture.h"
#include "desktops/wayland/WaylandDesktop.h"
#include "images/wayland/WaylandImageOverlays.h"
#include "overlay/wayland/WaylandLayerShellRole.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "platform/NullServices.h"
#include "platform/wayland/WaylandCapture.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"
#include "platform/wayland/WaylandForeignToplevels.h"
#include "platform/wayland/WaylandPointerWarp.h"

namespace kalbex {

namespace {

// Qt cannot start on a compositor it cannot reach (it aborts): the reason is told first.
std::optional<std::string> unreachableCompositor() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return "cannot connect to the Wayland compositor " + std::string(name ? name : "wayland-0") +
               " (WAYLAND_DISPLAY)";
    }
    wl_display_disconnect(display);
    return std::nullopt;
}

// Each capability comes from what the compositor offers, never from its name: a desktop that offers
// another way adds an implementation to its capability here. missing() names what has none.

// The overlays: layer surfaces (wlroots, KWin).
WaylandOverlayRoleMaking overlayRole(const WaylandConnection& connection) {
    return WaylandLayerShellRole::maker(connection.layerShell());
}

// The screen: wlr-screencopy, whose copy has our overlays in it, so it is cleared of them first.
std::shared_ptr<ScreenCapturing> screenCapture(WaylandConnection& connection, const WaylandDisplays& displays,
                                               MainQueue& mainQueue) {
    return std::make_shared<WaylandCapture>(connection, displays, mainQueue);
}

// The global shortcut: the compositor's own binding runs `kalbex --activate`.
std::shared_ptr<ShortcutRegistering> globalShortcut() {
    return std::make_shared<CompositorShortcut>();
}

// Arrow keys move the pointer through a virtual pointer where one is offered; elsewhere they move
// only the measuring point.
std::shared_ptr<CursorMoving> pointerWarp(WaylandConnection& connection) {
    return std::make_shared<WaylandPointerWarp>(connection);
}

// Reference images: subsurfaces of a layer of their own on each output, made now so that it lies
// above every pass's overlays; the pointer over them goes to them like the panels, and the file
// dialog borrows the overlays' keys.
std::shared_ptr<WaylandImageOverlays> imageOverlays(WaylandConnection& connection,
                                                    const std::shared_ptr<WaylandOverlayPresenter>& presenter,
                                                    const std::shared_ptr<WaylandDisplays>& displays,
                                                    const std::shared_ptr<DesktopEnvironment>& desktop,
                                                    const std::shared_ptr<WaylandClipboard>& clipboard) {
    std::weak_ptr<WaylandOverlayPresenter> weakPresenter = presenter;
    std::weak_ptr<WaylandDisplays> weakDisplays = displays;
    std::weak_ptr<DesktopEnvironment> weakDesktop = desktop;
    WaylandImageOverlayWindowing::Desktop around{
        [weakDisplays] {
            auto d = weakDisplays.lock();
            return d ? d->displays() : std::vector<DisplayGeometry>{};
        },
        [&connection, weakDisplays](const DisplayGeometry& display) -> wl_output* {
            auto d = weakDisplays.lock();
            auto output = d ? d->output(display.id) : std::nullopt;
            return output ? connection.output(output->globalName) : nullptr;
        },
        [weakDesktop]() -> std::optional<Point> {
            auto d = weakDesktop.lock();
            return d ? std::optional<Point>(d->mouseLocation()) : std::nullopt;
        },
        {}};
    auto images = std::make_shared<WaylandImageOverlays>(
        connection, overlayRole(connection), std::move(around), clipboard, [weakPresenter](bool lent) {
            if (auto p = weakPresenter.lock()) {
                p->lendKeyboard(lent);
            }
        });
    std::weak_ptr<WaylandImageOverlays> weakImages = images;
    presenter->setMorePointerTargets(
        [weakImages](wl_surface* surface) -> WaylandOverlayInput::PointerTarget* {
            auto i = weakImages.lock();
            return i ? i->windowing().targetOf(surface) : nullptr;
        });
    return images;
}

// The app_id Qt gives this program's own windows.
std::string ownAppID() {
    QString name = QGuiApplication::desktopFileName();
    if (name.endsWith(QStringLiteral(".desktop"))) {
        name.chop(8);
    }
    if (name.isEmpty()) {
        name = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
        const QStringList domain =
            QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const QString& part : domain) {
            name.prepend(part + QLatin1Char('.'));
        }
    }
    return name.toStdString();
}

// The design-tool context, read through AT-SPI once the window in front is known: the compositor's
// list of windows where it offers one (wlr foreign-toplevel), else the tree's active frame. The
// tree gives the window's process either way.
std::shared_ptr<DesignToolReading> designToolContext(WaylandConnection& connection,
                                                     const WaylandDisplays& displays, MainQueue& mainQueue,
                                                     std::unique_ptr<WaylandForeignToplevels>& toplevels) {
    toplevels = std::make_unique<WaylandForeignToplevels>(connection, designToolIdentifier, ownAppID());
    if (!toplevels->available()) {
        toplevels.reset();
    }
    return makeDesignToolReadingByWindow(toplevels.get(), displays, mainQueue);
}

// The desktop, which also notes the window in front as a pass begins, before our overlays take the
// keys from it.
class PassNotingDesktop final : public WaylandDesktop {
  public:
    PassNotingDesktop(std::weak_ptr<WaylandOverlayPresenter> presenter,
                      std::shared_ptr<DisplayDiscovering> displays, std::function<void()> passStarting)
        : WaylandDesktop(std::move(presenter), std::move(displays)), passStarting_(std::move(passStarting)) {}
    void rememberFrontmostApplication() override { passStarting_(); }

  private:
    std::function<void()> passStarting_;
};

}  // namespace

std::optional<DesktopFamily> waylandDesktop() {
    return DesktopFamily{PlatformFamily::wayland, unreachableCompositor,
                         [] {
                             const char* name = std::getenv("WAYLAND_DISPLAY");
                             const char* runtime = std::getenv("XDG_RUNTIME_DIR");
                             return waylandInstanceName(name ? name : "", runtime ? runtime : "");
                         },
                         [] {
                             if (!std::getenv("QT_QPA_PLATFORM")) {
                                 qputenv("QT_QPA_PLATFORM", "wayland");
                             }
                         },
                         [](MainQueue& mainQueue) -> std::unique_ptr<Platform> {
                             return std::make_unique<WaylandPlatform>(mainQueue);
                         }};
}

WaylandPlatform::WaylandPlatform(MainQueue& mainQueue)
    : mainQueue_(mainQueue), connection_(std::make_unique<WaylandConnection>()) {}

WaylandPlatform::~WaylandPlatform() = default;

std::string WaylandPlatform::missing() const {
    if (!connection_->connected()) {
        return "cannot connect to the Wayland compositor: " + connection_->error() +
               "; an X11 session works too";
    }
    return connection_->missingProtocols();
}

void WaylandPlatform::makeServices(AppControllerParts& parts) {
    WaylandConnection& connection = *connection_;
    auto displays = std::make_shared<WaylandDisplays>(connection);
    auto capture = screenCapture(connection, *displays, mainQueue_);
    std::weak_ptr<WaylandDisplays> weakDisplays = displays;
    auto presenter = std::make_shared<WaylandOverlayPresenter>(
        connection, overlayRole(connection),
        [&connection, weakDisplays](const DisplayGeometry& display) -> wl_output* {
            auto d = weakDisplays.lock();
            auto output = d ? d->output(display.id) : std::nullopt;
            return output ? connection.output(output->globalName) : nullptr;
        },
        keytable::virtualKey);
    auto clipboard = std::make_shared<WaylandClipboard>(
        connection, [weak = std::weak_ptr<WaylandOverlayPresenter>(presenter)]() -> std::uint32_t {
            auto p = weak.lock();
            return p ? p->input().lastInputSerial() : 0;
        });
    auto clearingCapture = std::make_shared<OverlayClearingCapture>(capture, presenter, displays);
    clearingCapture_ = clearingCapture;

    auto designTool = designToolContext(connection, *displays, mainQueue_, toplevels_);
    auto desktop = std::make_shared<PassNotingDesktop>(
        presenter, displays,
        [toplevels = toplevels_.get(), weak = std::weak_ptr<DesignToolReading>(designTool)] {
            if (toplevels) {
                toplevels->remember();
            }
            if (auto d = weak.lock()) {
                d->passStarting();
            }
        });
    auto images = imageOverlays(connection, presenter, displays, desktop, clipboard);

    // The controller owns the images' services along with them.
    parts.imageOverlay = std::shared_ptr<ImageOverlayController>(images, &images->controller());
    parts.presentation = presenter;
    parts.desktop = desktop;
    parts.liveCapture = std::make_shared<NoLiveCapture>();
    parts.capture = clearingCapture;
    parts.displays = displays;
    parts.clipboard = clipboard;
    parts.cursor = pointerWarp(connection);
    parts.figma = designTool;
    parts.shortcut = globalShortcut();
}

void WaylandPlatform::controllerMade(const std::shared_ptr<PresenterPort>& controller) {
    if (auto capture = clearingCapture_.lock()) {
        capture->setController(controller);
    }
}

}  // namespace kalbex
