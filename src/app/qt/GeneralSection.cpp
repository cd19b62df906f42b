/*
 * Builds the settings panel for measuring units and edge tolerance, with a launch-at-login switch
 * added on request. Clicks and slider moves pass through choose and toleranceMoved into the
 * controller's preferences, and showValues, connected to valuesChanged, copies the stored values
 * back into the widgets. The controller is held weakly, so these methods lock it first and do
 * nothing once it is gone. The login switch bypasses the preferences and works directly on the
 * XdgAutostart object.
 */
#include "app/qt/GeneralSection.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/qt/SettingsStyle.h"
#include "app/qt/SettingsSymbols.h"
#include "app/qt/ToggleSwitch.h"
#include "app/qt/UnitCard.h"

namespace kalbex {

namespace {

constexpr int minimumPercent = 1;
// The slider works in whole percent and the preference in fractions, so 1 to 60 here means 0.01 to
// 0.6. The constructor reserves the label's width with percentText(0.6), which has to follow a
// change of this maximum.
constexpr int maximumPercent = 60;

// The slider's value is read out as the percentage shown beside it, not as a bare step number.
class ToleranceSlider : public QSlider {
  public:
    using QSlider::QSlider;
};

// Replaces only the spoken value; other texts, such as the name, come from QAccessibleWidget. The
// cast to QSlider holds because toleranceSliderFactory creates this for a ToleranceSlider only.
class ToleranceSliderAccessible : public QAccessibleWidget {
  public:
    explicit ToleranceSliderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return GeneralSection::percentText(static_cast<QSlider*>(widget())->value() / 100.0);
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks installed factories about other widgets too, and nullptr leaves those to the remaining
// ones. The test goes by C++ type because ToleranceSlider has no Q_OBJECT, so its class name reads
// as plain QSlider.
QAccessibleInterface* toleranceSliderFactory(const QString&, QObject* object) {
    if (auto* slider = dynamic_cast<ToleranceSlider*>(object)) {
        return new ToleranceSliderAccessible(slider);
    }
    return nullptr;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(settings::font(11, QFont::DemiBold));
    return label;
}

}  // namespace

QString GeneralSection::percentText(double tolerance) {
    const QLocale locale;
    // Rounds instead of truncating: 0.29 * 100 comes out just below 29 in floating point and would
    // otherwise show as 28.
    return locale.toString(std::lround(tolerance * 100)) + locale.percent();
}

GeneralSection::GeneralSection(std::weak_ptr<SettingsPort> controller,
                               std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback, QWidget* parent)
    : QWidget(parent), state_(std::move(controller)), toleranceFeedback_(std::move(toleranceFeedback)) {
    // A static local is initialised once per process, so building the section again does not
    // install the factory twice.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toleranceSliderFactory);
        return true;
    }();
    (void)factoryInstalled;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* units = new QVBoxLayout;
    units->setSpacing(10);
    units->addWidget(heading(QStringLiteral("Measure in"), this));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    logical_ = new UnitCard(QStringLiteral("Screen points"), settings::drawScreenPointsPreview, this);
    logical_->setObjectName(QStringLiteral("settings.units.logical"));
    logical_->setAccessibleDescription(QStringLiteral("Measure interface sizes in logical screen points."));
    backing_ = new UnitCard(QStringLiteral("Image pixels"), settings::drawImagePixelsPreview, this);
    backing_->setObjectName(QStringLiteral("settings.units.backing"));
    backing_->setAccessibleDescription(QStringLiteral("Measure pixels in the captured screen image."));
    // Equal stretch gives both cards the same share of the width.
    cards->addWidget(logical_, 1, Qt::AlignTop);
    cards->addWidget(backing_, 1, Qt::AlignTop);
    units->addLayout(cards);
    layout->addLayout(units);
    connect(logical_, &QAbstractButton::clicked, this, [this] { choose(PixelUnits::logical); });
    connect(backing_, &QAbstractButton::clicked, this, [this] { choose(PixelUnits::backing); });

    auto* tolerance = new QVBoxLayout;
    tolerance->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Edge tolerance"), this));
    title->addStretch(1);
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("settings.tolerance.value"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the widest value, so the row does not shift while the slider moves.
    value_->setMinimumWidth(value_->fontMetrics().horizontalAdvance(percentText(0.6)) + 2);
    title->addWidget(value_);
    tolerance->addLayout(title);

    slider_ = new ToleranceSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("settings.tolerance"));
    slider_->setRange(minimumPercent, maximumPercent);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setAccessibleName(QStringLiteral("Edge tolerance"));
    // Connected after setRange on purpose: raising the minimum to 1 moves the slider from its
    // initial 0 and emits valueChanged, which would overwrite the stored tolerance with 1%.
    connect(slider_, &QSlider::valueChanged, this, [this](int percent) { toleranceMoved(percent); });
    tolerance->addWidget(slider_);

    auto* ends = new QHBoxLayout;
    for (const QString& text : {QStringLiteral("More detail"), QStringLiteral("Fewer distractions")}) {
        auto* label = new QLabel(text, this);
        label->setFont(settings::font(11));
        ends->addWidget(label);
        // The stretch goes in after the first label only, pushing the two to opposite ends.
        if (ends->count() == 1) {
            ends->addStretch(1);
        }
    }
    tolerance->addLayout(ends);
    layout->addLayout(tolerance);

    if (auto c = state_.controller()) {
        state_.observe(c->preferences().valuesChanged(), [this] { showValues(); });
    }
    // The signal reports later changes only, so the first values are filled in here.
    showValues();
}

void GeneralSection::showLaunchAtLogin(std::shared_ptr<XdgAutostart> autostart, const QString& program) {
    // A null autostart adds no row, and a second call is ignored, so the row and its connection
    // exist at most once.
    if (!autostart || autostart_) {
        return;
    }
    autostart_ = std::move(autostart);
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    const QString title = QStringLiteral("Launch at login");
    rowLayout->addWidget(new QLabel(title, row));
    rowLayout->addStretch(1);
    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(QStringLiteral("settings.launchAtLogin"));
    toggle->setAccessibleName(title);
    // Set before toggled is connected, so showing the current state does not write or remove the
    // entry.
    toggle->setChecked(autostart_->enabled());
    rowLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    row->setMinimumHeight(22);

    auto* problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("settings.launchAtLogin.problem"));
    problem->setWordWrap(true);
    problem->setFont(settings::font(11));
    problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = problem->palette();
    palette.setColor(QPalette::WindowText, settings::failure());
    problem->setPalette(palette);
    problem->hide();

    // The cast relies on the constructor having installed a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(row);
    layout->addWidget(problem);
    connect(toggle, &QAbstractButton::toggled, this, [this, toggle, problem, program](bool on) {
        if (autostart_->setEnabled(on, program.toStdString())) {
            problem->hide();
        } else {
            // The switch shows what the desktop will do, not what was asked.
            const QSignalBlocker quiet(toggle);
            // With signals blocked, this correction does not run the toggled handler again and
            // trigger another attempt.
            toggle->setChecked(autostart_->enabled());
            problem->setText(QString::fromStdString(autostart_->problem().value_or("")));
            problem->show();
        }
        // Showing or hiding the problem text changes the height needed, and the parent layout has
        // to hear of it.
        updateGeometry();
    });
}

void GeneralSection::showValues() {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    const PreferenceValues& values = c->preferences().values();
    logical_->setChecked(values.units == PixelUnits::logical);
    backing_->setChecked(values.units == PixelUnits::backing);
    // Keeps setValue from reaching toleranceMoved, which would store the rounded step: a stored
    // 0.125 puts the slider at 13 and would come back as 0.13.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(values.tolerance * 100)));
    value_->setText(percentText(values.tolerance));
}

void GeneralSection::choose(PixelUnits units) {
    if (auto c = state_.controller()) {
        c->preferences().update([units](PreferenceValues& v) { v.units = units; });
    }
}

void GeneralSection::toleranceMoved(int percent) {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    // The exact comparison below works because a tolerance stored from this slider came from this
    // same division, so equal steps give identical doubles.
    const double tolerance = percent / 100.0;
    // Only a new step is stored and felt; the slider settling on the stored value is neither.
    if (tolerance == c->preferences().values().tolerance) {
        return;
    }
    c->preferences().update([tolerance](PreferenceValues& v) { v.tolerance = tolerance; });
    // The feedback is optional and may be null.
    if (toleranceFeedback_) {
        toleranceFeedback_->performAlignment();
    }
}

}  // namespace kalbex
