/*
 * Declares a settings panel that holds one colour well and a list of switches, each paired with
 * the boolean preference it stands for.
 */
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/qt/ObservedState.h"

class QColor;

namespace kalbex {

class ColorWell;
class ToggleSwitch;

// The measurement colour and what the overlay shows while measuring.
class AppearanceSection : public QWidget {
  public:
    explicit AppearanceSection(std::weak_ptr<SettingsPort> controller, QWidget* parent = nullptr);

  private:
    struct Toggle {
        QWidget* row;
        ToggleSwitch* toggle;
        // A pointer to member: it picks one bool of any PreferenceValues, so the switches need no
        // code of their own.
        bool PreferenceValues::*field;
    };

    void showValues();
    void chooseColor(const QColor& color);

    ObservedState state_;
    ColorWell* color_ = nullptr;
    std::vector<Toggle> toggles_;
};

}  // namespace kalbex
