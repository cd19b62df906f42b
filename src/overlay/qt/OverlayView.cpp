/*
 * Shows one display's overlay as a widget: Qt's pointer and key events are translated and handed
 * to the controller, and the controller's state is turned into a drawing. Lines and fills are
 * painted by the view itself, labels and the lens by child widgets placed after it. The controller
 * is held weakly and locked for each use; without one, input does nothing and a paint clears the
 * view. A redraw computes the drawing and schedules only what differs from the screen, and the
 * paint computes it afresh. A host without a window learns of repaints and child changes through
 * its damage callback.
 */
#include "overlay/qt/OverlayView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <variant>

#include "core/Keys.h"
#include "overlay/OverlayAccessibility.h"
#include "overlay/PixelAreas.h"
#include "overlay/qt/InlineMenu.h"
#include "overlay/qt/OverlayPainter.h"
#include "overlay/qt/ViewFlip.h"
#include "overlay/qt/ZoomLensView.h"
#include "platform/qt/KeyFlags.h"
#include "preferences/KeyBinding.h"
#include "session/KeyDecoder.h"

namespace kalbex {

namespace {

// Answers questions of the drawing and of the accessibility value from the scene. It holds a plain
// reference, so it must not outlive the scene; both users keep it on the stack while the
// controller is locked.
class ControllerQueries : public OverlayControllerQueries {
  public:
    explicit ControllerQueries(const OverlayScene& c) : c_(c) {}
    std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                              std::optional<Point> crossPoint) const override {
        return c_.dimensionText(display, rect, crossPoint);
    }
    bool paletteHovered() const override { return c_.paletteHovered(); }

  private:
    const OverlayScene& c_;
};

// Other buttons give nothing, and the press and release handlers then drop the event.
std::optional<PointerButton> buttonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return PointerButton::primary;
        case Qt::RightButton:
            return PointerButton::secondary;
        default:
            return std::nullopt;
    }
}

// The lock keys count as modifiers too, so pressing one redraws the view and is not decoded as a
// key.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

// Computes the value each time it is asked for, so nothing has to be kept up to date. The cast in
// it holds because the factory makes this object for an OverlayView only.
class OverlayAccessible : public QAccessibleWidget {
  public:
    explicit OverlayAccessible(OverlayView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return QString::fromUtf8(overlayAccessibilityLabel);
            case QAccessible::Value:
                return static_cast<OverlayView*>(widget())->accessibilityValue();
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* overlayAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<OverlayView*>(object)) {
        return new OverlayAccessible(view);
    }
    // Null lets Qt go on to its other factories, so every other widget keeps its usual interface.
    return nullptr;
}

}  // namespace

OverlayView::OverlayView(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                         OverlayViewHost host, QWidget* parent)
    : QWidget(parent),
      geometry_(geometry),
      controller_(std::move(controller)),
      host_(std::move(host)),
      lensView_(new ZoomLensView(this)),
      zoomLens_(std::make_unique<ZoomLensAdapter>(lensView_)) {
    lensView_->setReduceMotion(host_.reduceMotion);
    // In a window Qt repaints the children by itself; the hook is needed only where a host has to
    // be told.
    if (host_.damaged) {
        // The view's paint shows the lens again with what it already shows; the lens is painted
        // right after the view, and only a change from outside a paint is news to the host.
        lensView_->setRepaintHook([this] {
            if (!painting_) {
                host_.damaged(lensView_->geometry() & rect());
            }
        });
    }
    // A static local, so the factory is installed once per process however many displays have a
    // view.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(overlayAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Without tracking, Qt reports moves only while a button is down, and hovering would never
    // reach the controller.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then fills nothing in before a paint, so the drawing has to clear what it wants cleared.
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QString::fromUtf8(overlayAccessibilityLabel));
    // Qt's accessibility bridge derives the element's identifier from the object name.
    setObjectName(QString::fromUtf8(overlayAccessibilityIdentifier));
    resize(int(geometry.frame.width), int(geometry.frame.height));
}

OverlayView::~OverlayView() {
    // While this is still an OverlayView: the menu's goodbye touches it.
    delete menu_;
}

// Puts away either kind of menu, then draws again. The popup is deleted outright; the inline menu
// is emptied and kept for its next opening.
void OverlayView::restart() {
    delete menu_;
    if (inlineMenu_) {
        inlineMenu_->clear();
    }
    redraw();
}

void OverlayView::setFrozenBackground(bool frozen) {
    if (frozen == frozenBackground_) {
        return;
    }
    frozenBackground_ = frozen;
    // The image only wraps the bytes that frozenPixels_ holds, so the two are dropped together.
    // Turning the background on loads nothing here: the next paint fetches the capture.
    if (!frozen) {
        frozenPixels_ = {};
        frozenImage_ = {};
    }
    invalidate(rect());
}

// Gives the pointer's place in global drawing coordinates, on the pixel grid. The host's precise
// position is preferred; if it has none, the event's own is flipped and moved by the display's
// corner: x 100 on a display that starts at 1920 becomes 2020 before snapping.
Point OverlayView::globalPoint(const QMouseEvent& event) const {
    // Qt's positions are whole logical units: on a scaled screen they skip physical pixels.
    if (host_.precisePointer) {
        if (auto precise = host_.precisePointer(event.globalPosition())) {
            return geometry_.snapToPixelGrid(*precise);
        }
    }
    const QPointF position = event.position();
    const Rect& f = geometry_.frame;
    const Point local = ViewFlip{f.height}.fromQt(position);
    return geometry_.snapToPixelGrid({f.minX() + local.x, f.minY() + local.y});
}

QString OverlayView::accessibilityValue() const {
    auto c = controller_.lock();
    if (!c) {
        return {};
    }
    ControllerQueries queries(*c);
    return QString::fromStdString(overlayAccessibilityValue(c->session(), geometry_, queries, c->zoom()));
}

// Empty both when the host has no table and when the table does not know the code; callers need
// not tell these apart.
std::optional<std::uint16_t> OverlayView::virtualKey(std::uint32_t nativeScanCode) const {
    return host_.virtualKey ? host_.virtualKey(nativeScanCode) : std::nullopt;
}

// ---- Pointer ----

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    mainThread_.check("OverlayView::mouseMoveEvent");
    auto c = controller_.lock();
    if (!c) {
        return;
    }
    if (c->session().tool() == Tool::imageOverlay) {
        // Only a frozen screen takes the pointer with the image tool, and only to keep it from the
        // live windows it hides: it measures nothing.
        if (c->session().active() && host_.takeKeyboard) {
            host_.takeKeyboard(*this);
        }
        return;
    }
    const Point point = globalPoint(*event);
    const std::uint32_t flags = modifierFlags(event->modifiers());
    // The right button is tested first, so a drag with both held counts as secondary. Drags return
    // no reply to follow, unlike plain moves.
    if (event->buttons() & Qt::RightButton) {
        c->overlayDragged(geometry_, point, flags, PointerButton::secondary);
    } else if (event->buttons() & Qt::LeftButton) {
        c->overlayDragged(geometry_, point, flags, PointerButton::primary);
    } else {
        follow(c->overlayPointerMoved(geometry_, point, flags), *event);
    }
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    mainThread_.check("OverlayView::mousePressEvent");
    auto c = controller_.lock();
    if (!c) {
        return;
    }
    // `button()` is the one that changed, not all that are held; the move handler has to use
    // `buttons()` because a move changes none.
    std::optional<PointerButton> button = buttonOf(event->button());
    if (!button || c->session().tool() == Tool::imageOverlay) {
        return;
    }
    follow(c->overlayPressed(geometry_, globalPoint(*event), modifierFlags(event->modifiers()), *button),
           *event);
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event) {
    mainThread_.check("OverlayView::mouseReleaseEvent");
    auto c = controller_.lock();
    if (!c) {
        return;
    }
    std::optional<PointerButton> button = buttonOf(event->button());
    if (!button || c->session().tool() == Tool::imageOverlay) {
        return;
    }
    // A release passes no point: the controller gets positions only from presses, moves and drags.
    follow(c->overlayReleased(geometry_, modifierFlags(event->modifiers()), *button), *event);
}

// Carries out what the controller asks for. The keyboard comes first, because popupMenu looks at
// who holds the grab at the moment it opens. A menu takes precedence over a redraw if both are
// set.
void OverlayView::follow(const OverlayPointerReply& reply, const QMouseEvent& event) {
    if (reply.takeKeyboard && host_.takeKeyboard) {
        host_.takeKeyboard(*this);
    }
    if (reply.menu) {
        showContextMenu(*reply.menu, event.globalPosition().toPoint(), event.position().toPoint());
    } else if (reply.redraw) {
        redraw();
    }
}

// ---- Context menu ----

InlineMenu* OverlayView::inlineMenu() const {
    // A closed menu is kept for reuse but reported as null, so that input routed by this answer
    // goes back to the view.
    return inlineMenu_ && inlineMenu_->isOpen() ? inlineMenu_ : nullptr;
}

void OverlayView::showContextMenu(const ContextTargets& targets, QPoint screenPosition, QPoint viewPosition) {
    const std::vector<ContextMenuItem> items = contextMenuItems(targets.selection, targets.guide);
    switch (host_.menuStyle) {
        case MenuStyle::popup:
            popupMenu(items, screenPosition);
            break;
        case MenuStyle::inView:
            showInlineMenu(items, viewPosition);
            break;
    }
}

// Builds what a menu entry runs. Command and target are copied, so the item list may go once the
// menu is filled, and the controller is held weakly, so an entry chosen after it is gone does
// nothing.
std::function<void()> OverlayView::command(const ContextMenuItem& item) const {
    std::weak_ptr<ContextMenuActions> actions = controller_;
    return [weak = std::move(actions), command = item.command, target = item.target] {
        // Held until the command ends, so the controller stays alive even if deactivating releases
        // its other owners.
        auto c = weak.lock();
        if (!c || !command) {
            return;
        }
        // Only what the item names as its target is acted on.
        const auto onTarget = [&](void (ContextMenuActions::*act)(const Uuid&)) {
            if (target) {
                (c.get()->*act)(*target);
            }
        };
        switch (*command) {
            case ContextCommand::copyDimensions:
                onTarget(&ContextMenuActions::copySelection);
                break;
            case ContextCommand::togglePin:
                onTarget(&ContextMenuActions::togglePin);
                break;
            case ContextCommand::deleteMeasurement:
                onTarget(&ContextMenuActions::deleteSelection);
                break;
            case ContextCommand::deleteGuide:
                onTarget(&ContextMenuActions::deleteGuide);
                break;
            case ContextCommand::clearAll:
                c->perform(Action::clear);
                break;
            case ContextCommand::openSettings:
                // The overlay is ended before the settings are opened, not after.
                c->deactivate();
                c->openSettings();
                break;
            case ContextCommand::dismiss:
                c->deactivate();
                break;
        }
    };
}

void OverlayView::showInlineMenu(const std::vector<ContextMenuItem>& items, QPoint viewPosition) {
    // Made at the first use and filled anew each time. As a child it is painted with the view, and
    // its hook passes its changes on to invalidate.
    if (!inlineMenu_) {
        inlineMenu_ = new InlineMenu(this);
        inlineMenu_->setRepaintHook([this](const QRegion& region) { invalidate(region); });
    }
    // Also closes the menu if it is still open, so the old entries do not stay in front of the new
    // ones.
    inlineMenu_->clear();
    for (const ContextMenuItem& item : items) {
        if (item.isSeparator()) {
            inlineMenu_->addSeparator();
        } else {
            inlineMenu_->addAction(QString::fromStdString(item.title), command(item));
        }
    }
    inlineMenu_->popup(viewPosition);
}

void OverlayView::popupMenu(const std::vector<ContextMenuItem>& items, QPoint screenPosition) {
    if (menu_) {
        menu_->close();
    }
    auto* menu = new QMenu(this);
    menu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Otherwise Qt hides separators that lead, trail or follow each other, and the menu would
    // differ from the item list.
    menu->setSeparatorsCollapsible(false);
    connect(menu, &QObject::destroyed, this, [this, menu] {
        // Closing only defers the deletion, so an old menu can report its end when menu_ already
        // points to the next one; that one must not be cleared.
        if (menu_ == menu) {
            menu_ = nullptr;
        }
    });
    for (const ContextMenuItem& item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
        } else {
            menu->addAction(QString::fromStdString(item.title), this, command(item));
        }
    }
    // The overlay's keyboard grab would keep the keys from the menu; it comes back once the menu is
    // gone, unless the pass ended through it.
    if (QWidget::keyboardGrabber() == this) {
        releaseKeyboard();
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // Qt announces the hiding before it runs the chosen entry's command. Waiting for the
            // event loop lets that command finish first: after a dismissal the session is no
            // longer active and the keyboard is not grabbed again. Nor is it taken from another
            // widget that has grabbed it since.
            QTimer::singleShot(0, this, [this] {
                auto c = controller_.lock();
                if (c && c->session().active() && !QWidget::keyboardGrabber()) {
                    grabKeyboard();
                }
            });
        });
    }
    menu->popup(screenPosition);
}

// ---- Keys ----

void OverlayView::keyPressEvent(QKeyEvent* event) {
    mainThread_.check("OverlayView::keyPressEvent");
    // A modifier alone is not passed to the controller; it only brings the drawing up to date.
    if (isModifierKey(event->key())) {
        redraw();
        return;
    }
    auto c = controller_.lock();
    if (!c) {
        return;
    }
    // Keys the table does not know can still be decoded by their characters; no binding matches them.
    const std::uint16_t keyCode = virtualKey(event->nativeScanCode()).value_or(0xFFFF);
    const std::uint32_t flags = modifierFlags(event->modifiers());
    const QByteArray text = event->text().toUtf8();
    // A key without text gives no characters at all rather than an empty string. The view points
    // into `text`, which therefore has to live until the key is decoded.
    std::optional<std::string_view> characters;
    if (!text.isEmpty()) {
        characters = std::string_view(text.constData(), std::size_t(text.size()));
    }
    c->handleKey(decodeKey(keyCode, characters, flags, c->session().tool()), keyCode, flags, geometry_);
}

void OverlayView::keyReleaseEvent(QKeyEvent* event) {
    mainThread_.check("OverlayView::keyReleaseEvent");
    if (isModifierKey(event->key())) {
        redraw();
        return;
    }
    // While a key is held, Qt can send a release with each repeat; passing those on would end the
    // hold too early.
    if (event->isAutoRepeat()) {
        return;
    }
    auto c = controller_.lock();
    if (!c) {
        return;
    }
    // An unknown key is left out here, where the press handler sends a placeholder code instead.
    if (auto keyCode = virtualKey(event->nativeScanCode())) {
        c->keyReleased(*keyCode);
    }
}

bool OverlayView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Labels take no pointer events, so their tool tips are shown from here.
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position and the labels' geometry are both in this view's coordinates, so
        // they compare directly. Surplus labels stay in the list hidden, hence the visibility
        // test.
        for (DimensionLabelView* label : dimensionLabels_) {
            if (label->isVisible() && label->geometry().contains(help->pos()) &&
                !label->toolTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), label->toolTip(), this);
                return true;
            }
        }
        // Nothing is under the pointer, so a tip left from another label goes.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ---- Drawing ----

const QImage* OverlayView::background(const OverlayScene& scene) {
    if (!frozenBackground_) {
        return nullptr;
    }
    // The capture of the pass; after the pass the last one painted stays, under pinned outlines.
    if (auto image = scene.capturedImage(geometry_.id)) {
        // Captures are told apart by the buffer they share, not by content, so a repaint with the
        // same capture costs nothing.
        if (image->isValid() && image->sharedBytes() != frozenPixels_.sharedBytes()) {
            frozenPixels_ = *image;
            // QImage does not copy these bytes: frozenPixels_ has to keep them for as long as the
            // image is used. Rows are packed, so 1920 pixels take 7680 bytes. Both formats ignore
            // the fourth byte, which makes the background opaque.
            frozenImage_ = QImage(frozenPixels_.bytes().data(), frozenPixels_.width(), frozenPixels_.height(),
                                  frozenPixels_.width() * 4,
                                  frozenPixels_.blueFirst() ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
        }
    }
    return frozenImage_.isNull() ? nullptr : &frozenImage_;
}

void OverlayView::computeDrawing(const OverlayScene& scene) {
    ControllerQueries queries(scene);
    std::optional<PixelBuffer> capture = scene.capturedImage(geometry_.id);
    // Lightness runs from 0 to 255: a window colour at 30 counts as dark, one at 240 as light.
    const bool darkAppearance = palette().color(QPalette::Window).lightness() < 128;
    OverlayDrawingInput input{scene.session(),
                              scene.preferenceValues(),
                              scene.zoom(),
                              geometry_,
                              capture ? &*capture : nullptr,
                              queries,
                              measuring_,
                              darkAppearance,
                              DimensionLabelView::designToolIcon().has_value()};
    drawOverlay(input, drawing_);
}

// Computes the drawing and schedules as little as it can: on a new frozen frame the changed area
// and the drawing's, for unchanged primitives only the children, otherwise the drawing's
// difference. Painting itself is left to paintEvent.
void OverlayView::redraw() {
    mainThread_.check("OverlayView::redraw");
    auto c = controller_.lock();
    if (!c) {
        invalidate(rect());
        return;
    }
    if (inlineMenu_ && !c->session().active()) {
        inlineMenu_->dismiss();  // the pass ended under it
    }
    computeDrawing(*c);
    if (frozenBackground_) {
        auto capture = c->capturedImage(geometry_.id);
        if (capture && capture->isValid() && capture->sharedBytes() != frozenPixels_.sharedBytes()) {
            // A live frame behind the drawing: repainted where the screen changed and where the
            // drawing is, not all of a 4K window thirty times a second.
            const std::weak_ptr<const std::vector<std::uint8_t>> next = capture->sharedBytes();
            // Neither pointer ordered before the other means the same owner. So a frame is
            // compared with the screen once, however many redraws come before its paint. Holding
            // it weakly does not keep its pixels in memory, yet a later frame at the same address
            // is not mistaken for it.
            if (scheduledPixels_.owner_before(next) || next.owner_before(scheduledPixels_)) {
                scheduledPixels_ = next;
                // Compared with the frame last painted, not the one last scheduled: frames can
                // pass between two paints, and what counts is what the screen still shows.
                const PixelRect changed = changedArea(frozenPixels_, *capture, width(), height());
                invalidate(QRect(changed.x, changed.y, changed.width, changed.height));
            }
            invalidate(repaints_.damage(drawing_.primitives, size()));
            return;
        }
    }
    if (repaints_.shows(drawing_.primitives)) {
        // The lines are already on screen and no paint is scheduled, so label texts and the lens
        // are brought up to date here. In the other cases the paint does it, and the children move
        // together with the lines.
        trackingChildren([&] {
            placeLabels();
            updateZoomLens(*c);
        });
        return;
    }
    invalidate(repaints_.damage(drawing_.primitives, size()));
}

void OverlayView::updateZoomLens(ZoomLensSource& source) {
    if (drawing_.updateZoomLens) {
        source.updateZoomLens(geometry_, *zoomLens_);
    } else {
        // Hidden explicitly, because a lens that is no longer updated would keep showing its last
        // picture.
        zoomLens_->hide();
    }
}

void OverlayView::paintEvent(QPaintEvent* event) {
    mainThread_.check("OverlayView::paintEvent");
    QPainter painter(this);
    auto c = controller_.lock();
    if (!c) {
        // Source mode is needed to erase; the record of painted primitives goes too, as none of
        // them is on screen any more.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        repaints_.forget();
        return;
    }
    // The state may have moved on since the redraw that asked for this paint, so an older drawing
    // is not reused.
    computeDrawing(*c);
    // Taken before background() is called, which may replace frozenPixels_ with a newer capture.
    const auto shownBackground = frozenPixels_.sharedBytes();
    const QImage* frozen = background(*c);
    const std::weak_ptr<const std::vector<std::uint8_t>> painted = frozenPixels_.sharedBytes();
    const bool scheduled = !scheduledPixels_.owner_before(painted) && !painted.owner_before(scheduledPixels_);
    // If the capture changed without a redraw having scheduled it, and this paint covers only part
    // of the view, the rest still shows the old one. A paint of the full view needs no second
    // pass.
    if (frozenPixels_.sharedBytes() != shownBackground && !scheduled &&
        !QRegion(rect()).subtracted(event->region()).isEmpty()) {
        invalidate(rect());  // a new capture behind everything
    }
    OverlayPainter(painter, height(), frozen, host_.downscaled ? host_.downscaled() : nullptr)
        .paint(drawing_.primitives);
    painter.end();
    // The drawing may differ from the one the region was scheduled for; what this paint could not
    // reach is asked for again.
    if (QRegion again = repaints_.painted(drawing_.primitives, event->region(), size()); !again.isEmpty()) {
        invalidate(again);
    }
    // Keeps the lens's hook quiet while the lens is refreshed; otherwise each paint would ask the
    // host for the next. Children that move or vanish are still reported.
    painting_ = true;
    trackingChildren([&] {
        placeLabels();
        updateZoomLens(*c);
    });
    painting_ = false;
}

// Judges by the last computed drawing and the children, without computing anew. Any fill other
// than a fully transparent copy counts as something shown.
bool OverlayView::showsNothing() const {
    for (const DrawPrimitive& primitive : drawing_.primitives) {
        // Clearing to transparent leaves nothing behind.
        const auto* fill = std::get_if<draw::FillRect>(&primitive);
        if (!fill || fill->operation != Compositing::copy || fill->color.alpha != 0) {
            return false;
        }
    }
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // A popup menu is a window of its own and does not count. isHidden, unlike isVisible,
        // gives the child's own state even when the view itself is not on screen.
        if (widget && !widget->isWindow() && !widget->isHidden()) {
            return false;
        }
    }
    return true;
}

// Finds which pixels the lines and labels cover by painting them into a transparent image and
// collecting its opaque parts. The rectangles are in device pixels, not in the view's logical
// units.
std::vector<QRect> OverlayView::drawnPixels() {
    mainThread_.check("OverlayView::drawnPixels");
    auto c = controller_.lock();
    if (!c) {
        return {};
    }
    computeDrawing(*c);
    const qreal dpr = devicePixelRatioF();
    // A view of 1280 x 720 at a ratio of 1.5 gets an image of 1920 x 1080.
    QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        OverlayPainter lines(painter, height());
        for (const DrawPrimitive& primitive : drawing_.primitives) {
            // Fills are left out: the clear and the tinted areas would otherwise claim whole
            // regions as covered.
            if (!std::holds_alternative<draw::FillRect>(primitive)) {
                lines.paint(primitive);
            }
        }
        // The labels as they are painted: their rounded corners leave the desktop showing.
        placeLabels();
        for (DimensionLabelView* label : dimensionLabels_) {
            if (!label->isHidden()) {
                label->render(&painter, label->pos(), QRegion(), QWidget::DrawChildren);
            }
        }
    }
    // Pixels mostly transparent (the soft edge of a label) are left to the desktop.
    const std::vector<PixelRect> runs =
        opaqueRectangles({reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                          image.height(), image.bytesPerLine() / 4});
    std::vector<QRect> rects;
    rects.reserve(runs.size());
    for (const PixelRect& r : runs) {
        rects.emplace_back(r.x, r.y, r.width, r.height);
    }
    return rects;
}

// Every repaint of the view goes through here, so that a window and a windowless host are both
// served. A region wholly outside the view reaches the host as an empty one after the clipping.
void OverlayView::invalidate(const QRegion& region) {
    QWidget::update(region);
    if (host_.damaged && !region.isEmpty()) {
        host_.damaged(region & rect());
    }
}

template <typename Change>
void OverlayView::trackingChildren(Change change) {
    if (!host_.damaged) {
        change();
        return;
    }
    // A window repaints what lies under a child that moved or went; without one, the host is told.
    struct Shown {
        QWidget* child;
        QRect frame;
        bool shown;
    };
    // The state before the change, for the children drawn inside this view; windows such as a
    // popup menu repaint themselves.
    std::vector<Shown> before;
    for (QObject* object : children()) {
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow()) {
            before.push_back({child, child->geometry(), !child->isHidden()});
        }
    }
    change();
    QRegion moved;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) {
            continue;
        }
        auto was =
            std::find_if(before.begin(), before.end(), [&](const Shown& s) { return s.child == child; });
        const bool shown = !child->isHidden();
        // Made by the change itself, so it has no old place to uncover.
        if (was == before.end()) {
            moved += shown ? child->geometry() : QRect();
            continue;
        }
        // A label that goes from x 10 to x 60 damages both places, one that appears or hides only
        // the place where it is seen. A child hidden before and after is skipped even if its
        // geometry changed.
        if (was->shown != shown || (shown && was->frame != child->geometry())) {
            moved += was->shown ? was->frame : QRect();
            moved += shown ? child->geometry() : QRect();
        }
        // Marks the entry as matched; those still set after the loop belong to children the change
        // deleted.
        was->child = nullptr;
    }
    // These pointers may dangle, so they are compared with null and not followed; the saved frame
    // is all that is used.
    for (const Shown& gone : before) {
        if (gone.child == nullptr || !gone.shown) {
            continue;
        }
        moved += gone.frame;
    }
    if (!moved.isEmpty()) {
        host_.damaged(moved & rect());
    }
}

// Keeps a pool in which label i shows request i. It grows when needed and does not shrink: after
// three labels, a drawing with one hides the other two and leaves them for later.
void OverlayView::placeLabels() {
    const ViewFlip flip{double(height())};
    for (std::size_t i = 0; i < drawing_.labels.size(); ++i) {
        const LabelRequest& request = drawing_.labels[i];
        if (i == dimensionLabels_.size()) {
            auto* label = new DimensionLabelView(this);
            if (host_.damaged) {
                // Without a window, a label that repaints itself has to report its place to the
                // host, as the lens does.
                label->setRepaintHook([this, label] { host_.damaged(label->geometry() & rect()); });
            }
            dimensionLabels_.push_back(label);
            if (inlineMenu_) {
                inlineMenu_->raise();  // a new child goes on top, but the menu stays above the labels
            }
        }
        DimensionLabelView* label = dimensionLabels_[i];
        label->update(request.text, request.dark, request.source, request.approximate);
        // Rounds outward so that no edge is cut off: x 10.4 with a width of 20 becomes 10 to 31.
        const QRect frame = flip.toQt(request.frame).toAlignedRect();
        if (label->geometry() != frame) {
            label->setGeometry(frame);
        }
        if (label->isHidden()) {
            label->show();
        }
    }
    for (std::size_t i = drawing_.labels.size(); i < dimensionLabels_.size(); ++i) {
        if (!dimensionLabels_[i]->isHidden()) {
            dimensionLabels_[i]->hide();
        }
    }
}

}  // namespace kalbex
