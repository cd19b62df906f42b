/*
 * Joins the X11 services into the set the controller runs on, and describes the X11 desktop to
 * whoever chooses one. makeServices builds the services and hands them over in the parts; capture,
 * displays, presenter and design tool are kept here as weak pointers, so they end with their
 * owners. The services reach each other through callbacks: the presenter reports its windows to
 * both captures, a finished capture passes its images to the live one, and the compositor watch
 * informs the presenter and the images. prepareFirstPass works through the weak pointers, so it
 * needs makeServices to have run.
 */
#include "desktops/x11/X11Platform.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "controller/AppController.h"
#include "core/KeyTable.h"
#include "designtool/DesignToolReading.h"
#include "designtool/DesignToolRecognition.h"
#include "desktops/Desktops.h"
#include "images/qt/QtImageOverlays.h"
#include "overlay/qt/QtOverlayPresenter.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11Capture.h"
#include "platform/x11/X11CompositorWatch.h"
#include "platform/x11/X11Cursor.h"
#include "platform/x11/X11DesktopEnvironment.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "platform/x11/X11LiveCapture.h"
#include "platform/x11/X11PointerCatcher.h"
#include "platform/x11/X11PointerTracker.h"
#include "platform/x11/X11ReduceMotion.h"
#include "platform/x11/X11Stacking.h"
#include "platform/x11/X11WindowShape.h"
#include "platform/x11/XcbShortcut.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// Kalbex reads the screen and grabs keys through X11: without an X display it cannot work at all.
std::optional<std::string> unreachableDisplay() {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, so both give the same message.
    if (!display || !*display) {
        return std::string("no X11 display found; Kalbex needs an X11 session (DISPLAY is not set)");
    }
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object is released on either outcome.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "cannot open the X11 display " + std::string(display) + "; Kalbex needs an X11 session";
    }
    return std::nullopt;
}

// A std::string cannot be built from a null pointer, so an unset variable becomes an empty string,
// the same as one set to nothing.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Without a compositing manager translucent windows show black; off X11 Qt blends them itself.
bool compositing() {
    xcb_connection_t* connection = xcb::qtConnection();
    return !connection || xcb::compositorRunning(connection);
}

}  // namespace

// Building the description touches neither the display nor the environment; that happens when the
// caller runs its functions. The platform variable has to be set before the Qt application object
// is made, because Qt picks its platform plugin there.
std::optional<DesktopFamily> x11Desktop() {
    return DesktopFamily{PlatformFamily::x11, unreachableDisplay, [] { return variable("DISPLAY"); },
                         // X11 even where the session also offers Wayland to Qt: capture and grabs need it.
                         [] { qputenv("QT_QPA_PLATFORM", "xcb"); },
                         [](MainQueue& mainQueue) -> std::unique_ptr<Platform> {
                             return std::make_unique<X11Platform>(mainQueue);
                         }};
}

X11Platform::X11Platform(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

// Defined here, where the types the header only declares are complete: the unique pointers need
// that to delete them.
X11Platform::~X11Platform() = default;

// The order follows the dependencies: displays before capture, tracker and catcher before the
// presenter, desktop before the frontmost application.
void X11Platform::makeServices(AppControllerParts& parts) {
    auto liveCapture = std::make_shared<X11LiveCapture>(mainQueue_);
    desktop_ = std::make_shared<X11DesktopEnvironment>();
    auto displays = std::make_shared<X11Displays>();
    displays_ = displays;
    auto capture = std::make_shared<X11Capture>(*displays, mainQueue_);
    capture_ = capture;
    // Weak, so that the callbacks below do not keep the captures alive once the controller's parts
    // are released.
    std::weak_ptr<X11Capture> weakCapture = capture;
    std::weak_ptr<X11LiveCapture> weakLive = liveCapture;
    capture->onCaptured([weakLive](const std::vector<CapturedDisplay>& images) {
        if (auto live = weakLive.lock()) {
            live->setStillImages(images);
        }
    });
    auto pointer = std::make_shared<X11PointerTracker>();
    auto catcher = std::make_shared<X11PointerCatcher>();
    // The callback runs for each overlay window that comes or goes and keeps both captures' lists
    // of our own windows in step. The catcher is captured strongly: after this method the
    // presenter's callbacks are what keeps it alive.
    auto presenter = std::make_shared<QtOverlayPresenter>(
        [weakCapture, weakLive, catcher](std::uint32_t window, bool added) {
            if (auto c = weakCapture.lock()) {
                added ? c->addOwnWindow(window) : c->removeOwnWindow(window);
            }
            if (auto live = weakLive.lock()) {
                added ? live->addOwnWindow(window) : live->removeOwnWindow(window);
            }
            // A window identifier can be used again after its window is gone, so the catcher drops
            // what belongs to it.
            if (!added) {
                catcher->forget(window);
            }
        },
        compositing, keytable::virtualKey,
        [pointer](QPointF qtGlobal) { return pointer->pointAt(qtGlobal); });
    presenter_ = presenter;
    auto reduceMotion = std::make_shared<X11ReduceMotion>(xcb::qtConnection());
    presenter->setReduceMotion([reduceMotion] { return reduceMotion->reduceMotion(); });
    // Holds the images' controller together with what it works on. The imageOverlay part below
    // points at the controller but shares ownership of this whole object, which also keeps
    // weakImages valid.
    auto images = std::make_shared<QtImageOverlays>(compositing);
    std::weak_ptr<QtImageOverlays> weakImages = images;
    // Asked anew at each call, since images come and go; the list is empty once the images are
    // gone.
    presenter->setWindowsAbove([weakImages] {
        auto i = weakImages.lock();
        return i ? i->windowing().shownWindows() : std::vector<QWidget*>();
    });
    // The catcher adds its windows to the presenter's order first, so that one restacking places
    // both.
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
    presenter->setWindowShaping(X11WindowShape::apply);
    // The watch belongs to the platform and may outlast the presenter and the images, hence the
    // weak pointers. The images get no flag, as they were given compositing() to ask for
    // themselves.
    compositorWatch_ = std::make_unique<X11CompositorWatch>(
        [weakPresenter = std::weak_ptr<QtOverlayPresenter>(presenter), weakImages](bool running) {
            if (auto p = weakPresenter.lock()) {
                p->compositorChanged(running);
            }
            if (auto i = weakImages.lock()) {
                i->windowing().compositorChanged();
            }
        });
    // Takes desktop_ by reference; desktop_ is declared first in the class and so is destroyed
    // after it.
    frontmost_ = std::make_unique<X11FrontmostApplication>(*desktop_, designToolIdentifier);
    auto designTool = makeDesignToolReading(*frontmost_, *displays, mainQueue_);
    designTool_ = designTool;

    // The controller owns the images' services along with them.
    parts.imageOverlay = std::shared_ptr<ImageOverlayController>(images, &images->controller());
    parts.presentation = presenter;
    parts.desktop = desktop_;
    parts.liveCapture = liveCapture;
    parts.capture = capture;
    parts.displays = displays;
    parts.clipboard = std::make_shared<QtClipboard>();
    // Shares its tracker with the presenter's point lookup above.
    parts.cursor = std::make_shared<X11Cursor>(pointer);
    parts.figma = designTool;
    parts.shortcut = std::make_shared<XcbShortcut>();
}

void X11Platform::prepareFirstPass(PresenterPort& controller) {
    // Comes before the check for a running pass, so the design tool hears of the displays during a
    // pass too.
    if (auto designTool = designTool_.lock()) {
        designTool->displaysChanged();
    }
    // A pass that runs or starts leaves behind what the next one needs by itself.
    if (controller.passShowing()) {
        return;
    }
    // Locked for the length of the call. One missing service is enough to prepare nothing, as
    // before makeServices or after the controller has gone.
    auto displays = displays_.lock();
    auto presenter = presenter_.lock();
    auto capture = capture_.lock();
    if (!displays || !presenter || !capture) {
        return;
    }
    // The windows first: their requests would wait behind the capture's read of the screen.
    presenter->prepare(displays->displays(), controller);
    capture->prepare();
}

// False until makeServices has made the desktop environment.
bool X11Platform::focusOnAnotherProgram() const {
    return desktop_ && desktop_->focusOnAnotherProgram();
}

}  // namespace kalbex
