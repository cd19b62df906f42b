/*
 * Paints a row of tools with a moving highlight and lets invisible radio buttons on top handle
 * clicks and accessibility. setTools() brings in the current tool: it marks the buttons, then
 * moves the highlight by fading, sliding or jumping. The animator drives highlight and
 * highlightOpacity by property name, and their setters request the repaint. A click only calls
 * select; the selection itself changes when setTools() is called. Buttons, icons, tool tips and
 * slots share one index, the position in allTools.
 */
#include "panels/qt/ToolPaletteWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "panels/ToolPalette.h"
#include "panels/qt/GlassPanel.h"
#include "panels/qt/StandardPresentationAnimator.h"

// Resources of a static library are registered by hand.
static void initialiseToolIcons() {
    // The macro declares a function of the global namespace, so it can't be used inside kalbex.
    Q_INIT_RESOURCE(icons);
}

namespace kalbex {

namespace {

QRectF toQt(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

QRectF slotRect(int index) {
    return toQt(ToolPaletteLayout::slot(index));
}

QFont nameFont() {
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A template icon: the SVG's shape in the given colour, at the screen's pixel density.
QImage toolIcon(Tool tool, QSizeF size, qreal ratio, const QColor& colour) {
    // Has to happen before the first ":/" path is opened; later calls skip it.
    static const bool registered = [] {
        initialiseToolIcons();
        return true;
    }();
    (void)registered;
    QSvgRenderer svg(QStringLiteral(":/kalbex/tools/%1.svg").arg(QString::fromUtf8(rawValue(tool).data())));
    // Sized in device pixels: 18 points at a ratio of 2 make a 36 by 36 image.
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG's own colours
    // don't matter, only its shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    p.end();
    // Set after painting. Until then one painter unit is one pixel, so the SVG and the fill cover
    // the whole image.
    image.setDevicePixelRatio(ratio);
    return image;
}

// A radio button that says 1 when its tool is the current one, 0 otherwise.
class PaletteButtonAccessible : public QAccessibleWidget {
  public:
    explicit PaletteButtonAccessible(PaletteButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}
    PaletteButton* button() const { return static_cast<PaletteButton*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Taken from the same flag as the value text, so the two can't disagree.
        s.checked = button()->isToolSelected();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return button()->isToolSelected() ? QStringLiteral("1") : QStringLiteral("0");
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // Goes through click(), so a press from assistive technology takes the same path as
            // the mouse.
            button()->click();
        }
    }
};

// Returns null for objects of other classes, which leaves them to other factories.
QAccessibleInterface* paletteButtonAccessibleFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<PaletteButton*>(object)) {
        return new PaletteButtonAccessible(button);
    }
    return nullptr;
}

}  // namespace

PaletteButton::PaletteButton(Tool tool, QWidget* parent) : QRadioButton(parent), tool_(tool) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(paletteButtonAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // An auto-exclusive radio button refuses to be unchecked while it is the checked one, but
    // setToolSelected() sets and clears each button by itself.
    setAutoExclusive(false);
    // A click on the palette doesn't move the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(
        QString::fromUtf8(paletteToolName(tool).data(), qsizetype(paletteToolName(tool).size())));
    // Qt's accessibility bridge derives the element's identifier from the object name.
    setObjectName(QStringLiteral("tool.") +
                  QString::fromUtf8(rawValue(tool).data(), qsizetype(rawValue(tool).size())));
}

// Keeps the palette's own flag and Qt's check state together; painting relies on neither, since
// the highlight has its own rectangle.
void PaletteButton::setToolSelected(bool selected) {
    isToolSelected_ = selected;
    setChecked(selected);
}

ToolPaletteWindow::ToolPaletteWindow(StandardPresentationAnimator& animator, Environment environment)
    : FloatingPanel(QSize(int(ToolPaletteLayout::width), int(ToolPaletteLayout::height)), animator,
                    std::move(environment)) {
    setWindowTitle(QStringLiteral("Kalbex tools"));
    setAccessibleName(QStringLiteral("Tools"));
    for (int i = 0; i < 7; ++i) {
        Tool tool = allTools[std::size_t(i)];
        auto* button = new PaletteButton(tool, this);
        button->setGeometry(slotRect(i).toRect());
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Puts the check state back to the tool last given to setTools(), so a click the owner
            // doesn't act on leaves the palette as it was.
            button->setChecked(button->isToolSelected());
            if (select) {
                select(button->tool());
            }
        });
        buttons_[std::size_t(i)] = button;
    }
}

void ToolPaletteWindow::setTools(Tool selected, const std::array<std::string, 7>& toolTips) {
    // Asked at every redraw of the overlays: most of the time nothing changed.
    if (shown_ && shown_->first == selected && shown_->second == toolTips) {
        return;
    }
    shown_ = {selected, toolTips};
    std::optional<Tool> previous;
    // Read before the loop below overwrites the flags. At the first call no button is selected and
    // previous stays empty, which selectionMove() is told.
    for (PaletteButton* button : buttons_) {
        if (button->isToolSelected()) {
            previous = button->tool();
            break;
        }
    }
    QRectF target;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        PaletteButton* button = buttons_[i];
        button->setToolSelected(button->tool() == selected);
        button->setToolTip(QString::fromStdString(toolTips[i]));
        if (button->tool() == selected) {
            target = slotRect(int(i));
        }
    }
    // New tool tips alone end here when the highlight already rests on its slot.
    if (target == highlight_) {
        return;
    }
    SelectionMove move = selectionMove(previous, selected, reduceMotion());
    if (move.kind == SelectionMove::Kind::fade) {
        // Called outside animate(), so with no transaction open both apply at once: the highlight
        // turns invisible, then jumps to its new slot. The fade takes its start value from the
        // property, so the 0 must be in place before animate() runs.
        animator_.change(this, "highlightOpacity", 0.0);
        animator_.change(this, "highlight", target);
        animator_.animate(move.animation, [this] { animator_.change(this, "highlightOpacity", 1.0); }, {});
    } else if (move.kind == SelectionMove::Kind::slide) {
        // Only the rectangle is animated; Qt interpolates a QRectF, so the highlight passes
        // through the places in between.
        animator_.animate(move.animation, [this, target] { animator_.change(this, "highlight", target); },
                          {});
    } else {
        setHighlight(target);
        setHighlightOpacity(1);
    }
}

// An animation calls this for each step through the property system; without update() the movement
// wouldn't show.
void ToolPaletteWindow::setHighlight(const QRectF& highlight) {
    highlight_ = highlight;
    update();
}

void ToolPaletteWindow::setHighlightOpacity(double opacity) {
    highlightOpacity_ = opacity;
    update();
}

QRectF ToolPaletteWindow::glassRect() const {
    const double inset = ToolPaletteLayout::glassInset;
    return QRectF(QPointF(), QSizeF(size())).adjusted(inset, inset, -inset, -inset);
}

double ToolPaletteWindow::glassRadius() const {
    return ToolPaletteLayout::glassRadius;
}

// Painted from back to front: glass, highlight, then icons and names, so the translucent highlight
// lies under the icon it marks.
void ToolPaletteWindow::paintContent(QPainter& painter) {
    const bool isDark = dark();
    paintGlass(painter, glassRect(), glassRadius(), translucent(), isDark);
    const QColor foreground = glassForeground(isDark);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rectangle is empty until setTools() has run, and nothing is highlighted before that.
    if (!highlight_.isEmpty()) {
        QColor fill = foreground;
        // The opacity scales a fill that is faint even when fully shown: halfway through a fade it
        // is 0.08 instead of 0.16.
        fill.setAlphaF(0.16f * float(highlightOpacity_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(highlight_, ToolPaletteLayout::slotRadius, ToolPaletteLayout::slotRadius);
    }
    // Each slot: the 18-point icon over the name, 4 points apart, centred.
    const QFont font = nameFont();
    const QFontMetricsF metrics(font);
    // With a text height of 14 the stack is 36, so the icon starts 18 above the slot's centre and
    // the name 22 below the icon's top.
    const double stack = 18 + 4 + metrics.height();
    painter.setFont(font);
    painter.setPen(foreground);
    // Asked of the device being painted on, so that the icons are rendered at its density.
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QRectF slot = slotRect(int(i));
        const double top = slot.center().y() - stack / 2;
        const QRectF icon(slot.center().x() - 9, top, 18, 18);
        painter.drawImage(icon, this->icon(i, icon.size(), ratio, foreground));
        const QRectF name(slot.left(), top + 22, slot.width(), metrics.height());
        // The painted name is the accessible name, so what is seen and what is spoken stay the
        // same.
        painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop, buttons_[i]->accessibleName());
    }
}

// Returns a reference into icons_, which a later call may overwrite. The size isn't compared with
// the cached image, so callers have to keep to one size for each index, as paintContent() does
// with 18 by 18.
const QImage& ToolPaletteWindow::icon(std::size_t index, QSizeF size, qreal ratio, const QColor& colour) {
    // Drawn from the SVG once per colour and pixel density.
    if (colour != iconColour_ || icons_[index].isNull() || icons_[index].devicePixelRatio() != ratio) {
        // One colour is recorded for the whole cache, so a new one empties it all. A new pixel
        // density replaces only the icon asked for, since each image carries its own ratio.
        if (colour != iconColour_) {
            icons_ = {};
            iconColour_ = colour;
        }
        icons_[index] = toolIcon(buttons_[index]->tool(), size, ratio, colour);
    }
    return icons_[index];
}

void ToolPaletteWindow::enterEvent(QEnterEvent* event) {
    FloatingPanel::enterEvent(event);
    // Entering counts only while the palette takes the mouse, but leaving is reported regardless,
    // so a hover can't outlast the pointer's stay.
    if (hover && acceptsMouse()) {
        hover(true);
    }
}

void ToolPaletteWindow::leaveEvent(QEvent* event) {
    FloatingPanel::leaveEvent(event);
    if (hover) {
        hover(false);
    }
}

}  // namespace kalbex
