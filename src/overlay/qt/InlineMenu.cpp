/*
 * A context menu drawn as a child widget inside its parent, in place of a popup window. Items are
 * added first; popup() then measures them, picks a position within the parent and shows the
 * widget. Mouse and keys move one highlighted index, and trigger() closes the menu before running
 * the chosen action. The widget is larger than the visible body by the shadow margins, while item
 * rectangles are relative to the body, so hit testing and painting both shift them by its corner.
 */
#include "overlay/qt/InlineMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace kalbex {

namespace {

// Room around the menu's body for its shadow, which falls a little below it.
const QMargins shadowMargins(4, 3, 4, 6);
// Tied to the margins above: the shadow spreads 4 and drops 2, so it needs 4 + 2 = 6 below the
// body and 4 - 2 = 2 above, where 3 are kept.
const int shadowDrop = 2;

}  // namespace

InlineMenu::InlineMenu(QWidget* parent) : QWidget(parent) {
    setPalette(QApplication::palette("QMenu"));
    setFont(QApplication::font("QMenu"));
    // Without tracking, Qt sends moves only while a button is held, and hovering would not
    // highlight.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

// Closes before emptying the list, and resets the highlight because its index would point into
// items that are gone.
void InlineMenu::clear() {
    dismiss();
    items_.clear();
    highlighted_ = -1;
}

void InlineMenu::addAction(const QString& text, std::function<void()> triggered) {
    items_.push_back({text, std::move(triggered), {}});
}

void InlineMenu::addSeparator() {
    // An empty text is what marks a separator throughout: it is drawn as a line and skipped by
    // itemAt() and step(). An action added with an empty text would act as one too.
    items_.push_back({QString(), {}, {}});
}

QStringList InlineMenu::items() const {
    QStringList texts;
    for (const Item& item : items_) {
        texts << (item.text.isEmpty() ? QStringLiteral("---") : item.text);
    }
    return texts;
}

// Shared by measuring and painting, so an item is drawn with the same settings it was sized with.
void InlineMenu::initItemOption(QStyleOptionMenuItem& option, const Item& item, bool highlighted) const {
    option.initFrom(this);
    option.palette = palette();
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.menuHasCheckableItems = false;
    option.maxIconWidth = 0;
    option.reservedShortcutWidth = 0;
    option.text = item.text;
    option.menuItemType =
        item.text.isEmpty() ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal;
    // Assigned, not added, to drop the state flags initFrom() took from the whole widget, such as
    // hover or focus.
    option.state = QStyle::State_Enabled;
    if (highlighted) {
        option.state |= QStyle::State_Selected;
    }
}

// Takes two passes, since each row is as wide as the widest item. With a frame of 1, margins of 2
// and 3, a width of 100 and heights of 20 and 8, the rows start at y 4 and 24 and the body is 106
// by 36. The widget adds the shadow margins, giving 114 by 45.
void InlineMenu::layoutItems() {
    QStyle* s = style();
    const int frame = s->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    const int hMargin = s->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    const int vMargin = s->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    std::vector<QSize> sizes;
    int width = 0;
    for (const Item& item : items_) {
        QStyleOptionMenuItem option;
        initItemOption(option, item, false);
        const QSize contents =
            item.text.isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextSingleLine, item.text);
        const QSize size = s->sizeFromContents(QStyle::CT_MenuItem, &option, contents, this);
        sizes.push_back(size);
        width = std::max(width, size.width());
    }
    int y = frame + vMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i].rect = QRect(frame + hMargin, y, width, sizes[i].height());
        y += sizes[i].height();
    }
    const QSize bodySize(width + 2 * (frame + hMargin), y + frame + vMargin);
    resize(bodySize.grownBy(shadowMargins));
}

QRect InlineMenu::body() const {
    return rect().marginsRemoved(shadowMargins);
}

void InlineMenu::popup(QPoint at) {
    // Taken before layout and move change the geometry, so an open menu that is popped up
    // elsewhere also has its old place repainted.
    const QRegion before = isOpen() ? QRegion(geometry()) : QRegion();
    layoutItems();
    highlighted_ = -1;
    pressedInside_ = false;
    // The body's corner at the pointer, on the pointer's other side where the display ends; the
    // shadow stays inside too.
    const QRect area = parentWidget()->rect();
    const QSize panel = body().size();
    // This is the widget's corner, not the body's: for a click at (100, 50) it is (96, 47), which
    // puts the body at (100, 50).
    QPoint corner(at.x() - shadowMargins.left(), at.y() - shadowMargins.top());
    // QRect::right() is the last pixel inside, hence the + 1. In an area 800 wide, a widget 114
    // wide opened at x 760 would end at 870, so it flips to 650 and its body ends at 760.
    if (corner.x() + width() > area.right() + 1) {
        corner.rx() = at.x() - panel.width() - shadowMargins.left();
    }
    if (corner.y() + height() > area.bottom() + 1) {
        corner.ry() = at.y() - panel.height() - shadowMargins.top();
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; a menu wider than the area sits at its left edge.
    corner.rx() = std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - width()));
    corner.ry() = std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height()));
    move(corner);
    show();
    raise();
    changed(before + geometry());
}

void InlineMenu::dismiss() {
    if (!isOpen()) {
        return;
    }
    hide();
    // The geometry outlives hiding, so it still names the area the menu has just uncovered.
    changed(geometry());
}

// The region is in the parent's coordinates, as geometry() is, so the hook can repaint what lies
// around and beneath the menu.
void InlineMenu::changed(const QRegion& region) {
    update();
    if (repaintHook_) {
        repaintHook_(region);
    }
}

// Gives -1 over a separator, the frame or the shadow, which callers treat as no item.
int InlineMenu::itemAt(QPointF position) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].text.isEmpty() &&
            items_[i].rect.translated(body().topLeft()).contains(position.toPoint())) {
            return int(i);
        }
    }
    return -1;
}

void InlineMenu::setHighlighted(int index) {
    if (index == highlighted_) {
        return;
    }
    highlighted_ = index;
    changed(geometry());
}

void InlineMenu::step(int direction) {
    const int n = int(items_.size());
    int index = highlighted_;
    // At most n tries, so a list of separators ends the loop and an empty one never reaches the
    // modulo. Adding n wraps Up from the first of three items to (0 - 1 + 3) % 3 = 2.
    for (int tries = 0; tries < n; ++tries) {
        // From nothing highlighted, Down starts at the top and Up at the bottom, as a menu does.
        index = index < 0 ? (direction > 0 ? 0 : n - 1) : (index + direction + n) % n;
        if (!items_[std::size_t(index)].text.isEmpty()) {
            setHighlighted(index);
            return;
        }
    }
}

// Callers may pass -1 for no item; that, like an item without an action, leaves the menu open.
void InlineMenu::trigger(int index) {
    if (index < 0 || index >= int(items_.size()) || !items_[std::size_t(index)].triggered) {
        return;
    }
    // The action may end the pass: the menu is closed first and not touched afterwards.
    std::function<void()> triggered = items_[std::size_t(index)].triggered;
    dismiss();
    // Runs the local copy, so the action may clear or refill the items while it runs.
    triggered();
}

void InlineMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect panel = body();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shadow = QRectF(panel).translated(0, shadowDrop);
    // Drawn from the widest ring inwards. The translucent shapes overlap, so the shadow darkens
    // towards the body.
    for (int i = shadowMargins.left(); i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawRoundedRect(shadow.adjusted(-i, -i, i, i), i + 1, i + 1);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    QStyle* s = style();
    QStyleOptionMenuItem panelOption;
    panelOption.initFrom(this);
    panelOption.rect = panel;
    panelOption.palette = palette();
    panelOption.state = QStyle::State_None;
    panelOption.checkType = QStyleOptionMenuItem::NotCheckable;
    panelOption.maxIconWidth = 0;
    panelOption.reservedShortcutWidth = 0;
    // The shadow shapes are filled, so the background has to come after them to cover their
    // middle.
    painter.fillRect(panel, palette().color(QPalette::Window));
    s->drawPrimitive(QStyle::PE_PanelMenu, &panelOption, &painter, this);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QStyleOptionMenuItem option;
        initItemOption(option, items_[i], int(i) == highlighted_);
        option.rect = items_[i].rect.translated(panel.topLeft());
        s->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    }
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = panel;
    frame.palette = palette();
    frame.state = QStyle::State_None;
    frame.lineWidth = s->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    frame.midLineWidth = 0;
    s->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
}

void InlineMenu::mouseMoveEvent(QMouseEvent* event) {
    const int index = itemAt(event->position());
    // Over a separator or the frame the last highlight stays, which avoids flicker between items;
    // leaving the body clears it.
    if (index >= 0 || !body().contains(event->position().toPoint())) {
        setHighlighted(index);
    }
}

void InlineMenu::mousePressEvent(QMouseEvent* event) {
    pressedInside_ = body().contains(event->position().toPoint());
    if (!pressedInside_) {
        // A click elsewhere only closes the menu, as a popup's does.
        dismiss();
    }
}

// The exchange uses up the press, so one press allows one pick. The item under the release counts,
// even if the press was on another.
void InlineMenu::mouseReleaseEvent(QMouseEvent* event) {
    // Only a click that began on the menu picks from it: not the release of the click that opened it.
    if (!isOpen() || !std::exchange(pressedInside_, false)) {
        return;
    }
    trigger(itemAt(event->position()));
}

void InlineMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            step(1);
            break;
        case Qt::Key_Up:
            step(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With nothing highlighted this passes -1 and the menu stays open.
            trigger(highlighted_);
            break;
        case Qt::Key_Escape:
            dismiss();
            break;
        default:
            break;  // an open menu keeps the keys from the pass
    }
}

// Left empty on purpose of effect: the event stays accepted, so scrolling over the menu does not
// reach the parent.
void InlineMenu::wheelEvent(QWheelEvent*) {}

}  // namespace kalbex
