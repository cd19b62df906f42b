#pragma once

#include <QWidget>
#include <memory>

#include "app/qt/ObservedState.h"
#include "platform/Services.h"
#include "preferences/XdgAutostart.h"

class QLabel;
class QSlider;

namespace kalbex {

class UnitCard;

// The units to measure in, as two picture cards, and the edge tolerance slider.
class GeneralSection : public QWidget {
  public:
    GeneralSection(std::weak_ptr<SettingsPort> controller,
                   std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback, QWidget* parent = nullptr);

    // The tolerance as a whole percentage in the user's locale: '10%' for 0.1.
    static QString percentText(double tolerance);

    // Adds the "Launch at login" switch, which writes or removes the desktop's autostart entry
    // starting `program`.
    void showLaunchAtLogin(std::shared_ptr<XdgAutostart> autostart, const QString& program);

  private:
    void showValues();
    void choose(PixelUnits units);
    void toleranceMoved(int percent);

    ObservedState state_;
    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback_;
    UnitCard* logical_ = nullptr;
    UnitCard* backing_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
    std::shared_ptr<XdgAutostart> autostart_;
};

}  // namespace kalbex
