/*
 * Builds the toolbar's row of controls and draws its round buttons. Clicks and slider moves go to
 * the controller, and the controller's three change signals come back to refresh(), which copies
 * its state into the widgets. The controls keep no opacity or selection of their own. refreshing_
 * stops a refresh from being taken for a slider move by the user. The controller must outlive the
 * controls, as the destructor still disconnects from it.
 */
#include "images/qt/ImageOverlayControls.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "images/ImageOverlayController.h"
#include "images/ImagePlacement.h"

namespace kalbex {

namespace {

// The slider counts thousandths of full opacity.
constexpr int sliderScale = 1000;

const QColor foreground(255, 255, 255);

// Uses the digits and percent sign of the default locale, on the percentage rounded by
// opacityPercent.
QString percentText(double opacity) {
    const QLocale locale;
    return locale.toString(opacityPercent(opacity)) + locale.percent();
}

// Takes its colour from the painter's current pen, so the caller sets the pen and moves the origin
// to the centre first. The painter's pen and brush stay changed afterwards.
void drawSymbol(QPainter& p, ImageOverlayCircleButton::Symbol symbol) {
    // Symbols drawn in a 14 × 14 box centred at the origin, with 1.5-point strokes.
    QPen pen(p.pen().color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
        case ImageOverlayCircleButton::Symbol::photo: {
            p.drawRoundedRect(QRectF(-7, -5.5, 14, 11), 2, 2);
            QPainterPath hills;
            hills.moveTo(-6, 4.5);
            hills.lineTo(-2, -0.5);
            hills.lineTo(1, 2.5);
            hills.lineTo(3, 0.5);
            hills.lineTo(6, 4.5);
            p.drawPath(hills);
            // Set only after the hills are drawn, since a brush would fill their open path too.
            // The dot above them is meant to be solid.
            p.setBrush(p.pen().color());
            p.drawEllipse(QPointF(3, -2.5), 1.2, 1.2);
            break;
        }
        case ImageOverlayCircleButton::Symbol::clipboard:
            p.drawRoundedRect(QRectF(-5.5, -5.5, 11, 13), 1.5, 1.5);
            p.setBrush(p.pen().color());
            p.drawRoundedRect(QRectF(-3, -7.5, 6, 3), 1, 1);
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(-3, -0.5), QPointF(3, -0.5));
            p.drawLine(QPointF(-3, 2.5), QPointF(3, 2.5));
            break;
        case ImageOverlayCircleButton::Symbol::trash:
            p.drawLine(QPointF(-6.5, -4.5), QPointF(6.5, -4.5));
            p.drawLine(QPointF(-2, -4.5), QPointF(-1.5, -6.5));
            p.drawLine(QPointF(-1.5, -6.5), QPointF(1.5, -6.5));
            p.drawLine(QPointF(1.5, -6.5), QPointF(2, -4.5));
            p.drawRoundedRect(QRectF(-5, -4.5, 10, 11.5), 1.5, 1.5);
            p.drawLine(QPointF(-1.8, -1.5), QPointF(-1.8, 4));
            p.drawLine(QPointF(1.8, -1.5), QPointF(1.8, 4));
            break;
        case ImageOverlayCircleButton::Symbol::checkmark: {
            QPainterPath check;
            check.moveTo(-5.5, 0.5);
            check.lineTo(-1.5, 4.5);
            check.lineTo(6, -4.5);
            // The tick gets a heavier stroke than the other symbols. The painter holds its own
            // copy of the pen, so the changed one has to be set again.
            pen.setWidthF(2);
            p.setPen(pen);
            p.drawPath(check);
            break;
        }
    }
}

}  // namespace

ImageOverlayCircleButton::ImageOverlayCircleButton(Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void ImageOverlayCircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to all that follows, circle and symbol alike: a disabled button's circle
    // comes to 0.35 × 0.14, about 5% white.
    if (!isEnabled()) {
        p.setOpacity(0.35);
    }
    QColor circle = foreground;
    circle.setAlphaF(isDown() ? 0.24 : 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QRectF(rect()));
    p.translate(QRectF(rect()).center());
    // drawSymbol reads this pen's colour; the circle was drawn with no pen, to have no outline.
    p.setPen(foreground);
    drawSymbol(p, symbol_);
}

ImageOverlayControls::ImageOverlayControls(ImageOverlayController& controller,
                                           std::function<bool()> compositing, bool reduceMotion,
                                           QWidget* parent)
    : QWidget(parent), controller_(controller), compositing_(std::move(compositing)) {
    using Symbol = ImageOverlayCircleButton::Symbol;
    // The widgets are children of this row, so Qt deletes them with it and the pointers need no
    // clean-up.
    open_ = new ImageOverlayCircleButton(Symbol::photo, this);
    paste_ = new ImageOverlayCircleButton(Symbol::clipboard, this);
    slider_ = new QSlider(Qt::Horizontal, this);
    percentage_ = new RollingDigitsLabel(this);
    delete_ = new ImageOverlayCircleButton(Symbol::trash, this);
    approve_ = new ImageOverlayCircleButton(Symbol::checkmark, this);

    paste_->setAccessibleName(QStringLiteral("Paste another image"));
    paste_->setToolTip(paste_->accessibleName());
    paste_->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    delete_->setAccessibleName(QStringLiteral("Delete image"));
    delete_->setToolTip(delete_->accessibleName());
    approve_->setAccessibleName(QStringLiteral("Approve image"));
    approve_->setToolTip(approve_->accessibleName());

    // The range is 50 to 1000, so the slider cannot make an image fully invisible. Setting it
    // lifts the slider's initial 0 to 50, which reaches nobody because valueChanged is connected
    // only further down.
    slider_->setRange(int(std::lround(minimumImageOpacity * sliderScale)), sliderScale);
    slider_->setFixedWidth(200);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setAccessibleName(QStringLiteral("Image opacity"));

    QFont small = font();
    small.setPixelSize(11);
    percentage_->setFont(small);
    // A fixed width keeps the row from shifting when the text goes from 9% to 10% or 100%.
    percentage_->setFixedWidth(32);
    percentage_->setAlignment(Qt::AlignCenter);
    percentage_->setReduceMotion(reduceMotion);
    QColor text = foreground;
    text.setAlphaF(0.65);
    percentage_->setColor(text);

    // The widgets take 4 × 32 + 200 + 32 = 360, the gaps between them 5 × 6 = 30 and the margins
    // 12. That makes 402, within the 418 of imageToolbarSize; the stretches at both ends share
    // what is left and keep the row centred.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    row->addStretch();
    for (QWidget* w :
         std::initializer_list<QWidget*>{open_, paste_, slider_, percentage_, delete_, approve_}) {
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    row->addStretch();

    connect(open_, &QAbstractButton::clicked, this, [this] { controller_.openImage(); });
    connect(paste_, &QAbstractButton::clicked, this, [this] { controller_.pasteImage(); });
    connect(delete_, &QAbstractButton::clicked, this, [this] { controller_.deleteSelected(); });
    connect(approve_, &QAbstractButton::clicked, this, [this] { controller_.approve(); });
    // A move to 425 sets an opacity of 0.425. The refresh afterwards reads the value back, so
    // slider and percentage show what the controller holds, whether or not it signals the change.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (refreshing_) {
            return;
        }
        controller_.setSelectedOpacity(double(value) / sliderScale);
        refresh();
    });

    // The destructor disconnects by index, so the order here must match the order there.
    connections_.push_back(controller_.itemsChanged.connect([this] { refresh(); }));
    connections_.push_back(controller_.selectedIDChanged.connect([this] { refresh(); }));
    connections_.push_back(controller_.messageChanged.connect([this] { refresh(); }));
    // The signals tell only of later changes, so the first state is read here.
    refresh();
}

// The handlers hold a bare pointer to this object, and a signal sent after its end would call into
// freed memory.
ImageOverlayControls::~ImageOverlayControls() {
    controller_.itemsChanged.disconnect(connections_[0]);
    controller_.selectedIDChanged.disconnect(connections_[1]);
    controller_.messageChanged.disconnect(connections_[2]);
}

// Safe to repeat, as it only copies state from the controller. Without a selection the slider and
// the delete button are disabled and the open button offers to add an image; paste and approve
// stay as they are.
void ImageOverlayControls::refresh() {
    const bool selected = controller_.selectedItem() != nullptr;
    const double opacity = controller_.selectedOpacity();
    open_->setAccessibleName(selected ? QStringLiteral("Change image") : QStringLiteral("Add image"));
    open_->setToolTip(open_->accessibleName());
    slider_->setEnabled(selected);
    delete_->setEnabled(selected);
    // setValue emits valueChanged before it returns. Without the flag, an opacity of 0.3337 would
    // come back to the controller as 334 thousandths, 0.334, merely from being shown.
    refreshing_ = true;
    slider_->setValue(int(std::lround(opacity * sliderScale)));
    refreshing_ = false;
    // Formed from the controller's opacity, not from the slider's rounded position.
    percentage_->setText(percentText(opacity));
    // Belongs to the whole row, while the buttons have tooltips of their own. With no compositing
    // callback, compositing counts as present and the note on opaque images is left out.
    setToolTip(
        QString::fromStdString(imageToolbarHelpText(controller_.message(), !compositing_ || compositing_())));
}

}  // namespace kalbex
