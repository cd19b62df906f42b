/*
 * Ties a color well and four switches to the stored preferences in both directions. A change by
 * the user is written through preferences().update(), and the subscription made in the constructor
 * runs showValues() to set the controls from the stored values. The controller is reached through
 * state_ and may be gone, so each use checks it first; without it the controls change nothing.
 */
#include "app/qt/AppearanceSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/qt/ColorWell.h"
#include "app/qt/SettingsStyle.h"
#include "app/qt/ToggleSwitch.h"

namespace kalbex {

namespace {

// A label, a flexible space and a control, read out as one element named by the label.
QWidget* row(const QString& text, QWidget* control, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* label = new QLabel(text, widget);
    layout->addWidget(label);
    layout->addStretch(1);
    // The control may come without a parent; from here on the row owns it and deletes it with
    // itself.
    control->setParent(widget);
    control->setAccessibleName(text);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    widget->setMinimumHeight(22);
    return widget;
}

}  // namespace

AppearanceSection::AppearanceSection(std::weak_ptr<SettingsPort> controller, QWidget* parent)
    : QWidget(parent), state_(std::move(controller)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    color_ = new ColorWell;
    color_->setObjectName(QStringLiteral("settings.lineColor"));
    color_->setOnChosen([this](const QColor& color) { chooseColor(color); });
    layout->addWidget(row(QStringLiteral("Line color"), color_, this));

    auto* heading = new QLabel(QStringLiteral("While measuring"), this);
    heading->setFont(settings::font(11, QFont::DemiBold));
    layout->addWidget(heading);

    // The pointer to member names the preference a switch stands for, so one loop, one handler and
    // showValues() serve them all. A further switch needs just another entry.
    struct Entry {
        const char* title;
        const char* name;
        bool PreferenceValues::*field;
    };
    const Entry entries[] = {
        {"Show crosshair", "settings.showCursor", &PreferenceValues::showCursor},
        {"Show sizes", "settings.showLabels", &PreferenceValues::showLabels},
        {"Show unit names", "settings.showUnits", &PreferenceValues::showUnits},
        {"Keep sizes easy to read", "settings.autoContrast", &PreferenceValues::autoContrast},
    };
    for (const Entry& entry : entries) {
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QString::fromUtf8(entry.name));
        QWidget* widget = row(QString::fromUtf8(entry.title), toggle, this);
        layout->addWidget(widget);
        // Copied because the handler runs long after the constructor's local array is gone.
        const auto field = entry.field;
        connect(toggle, &QAbstractButton::toggled, this, [this, field](bool on) {
            if (auto c = state_.controller()) {
                c->preferences().update([field, on](PreferenceValues& v) { v.*field = on; });
            }
        });
        toggles_.push_back({widget, toggle, field});
    }

    if (auto c = state_.controller()) {
        state_.observe(c->preferences().valuesChanged(), [this] { showValues(); });
    }
    // Fills the controls from the stored values now, without waiting for a first change.
    showValues();
}

void AppearanceSection::showValues() {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    const PreferenceValues& values = c->preferences().values();
    const SrgbColor color = values.color();
    color_->setColor(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)));
    for (const Toggle& t : toggles_) {
        // Without the blocker setChecked() would emit toggled, and the handler would write the
        // value just read back into the preferences.
        const QSignalBlocker quiet(t.toggle);
        t.toggle->setChecked(values.*t.field);
        // Unit names and contrast only matter while sizes are shown.
        const bool labelOption =
            t.field == &PreferenceValues::showUnits || t.field == &PreferenceValues::autoContrast;
        // With showLabels off, the rows for unit names and contrast disappear and the other two
        // stay; the hidden settings keep their stored values.
        t.row->setVisible(!labelOption || values.showLabels);
    }
}

void AppearanceSection::chooseColor(const QColor& chosen) {
    auto c = state_.controller();
    if (!c || !chosen.isValid()) {
        return;
    }
    // Turns a color given in another model, such as HSV, into RGB before its components are read.
    // An invalid color leaves the stored one untouched.
    const QColor srgb = chosen.toRgb();
    if (!srgb.isValid()) {
        return;
    }
    // Each component is a preference of its own, written in turn; the opacity is not the user's to set.
    const double red = srgb.redF(), green = srgb.greenF(), blue = srgb.blueF();
    // All three components were read before this first write, so a showValues() that sets the
    // color well between the writes cannot alter what the later ones store.
    c->preferences().update([red](PreferenceValues& v) { v.red = red; });
    c->preferences().update([green](PreferenceValues& v) { v.green = green; });
    c->preferences().update([blue](PreferenceValues& v) { v.blue = blue; });
}

}  // namespace kalbex
