#pragma once

#include <QAbstractButton>

#include "app/qt/SettingsSymbols.h"

namespace kalbex {

// One button of the settings' tab bar: the section's symbol over its title, on a rounded
// highlight while it is the section shown (checked, which is also what assistive technology reads).
class SectionButton : public QAbstractButton {
  public:
    SectionButton(const QString& title, settings::Symbol symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The checked state follows the settings, never the click itself.
    void nextCheckState() override {}

  private:
    settings::Symbol symbol_;
};

}  // namespace kalbex
