#pragma once

#include <QAbstractButton>

namespace kalbex {

// An on/off switch: a track that fills with the accent colour and a knob that moves to the right
// when on. Checkable; the checked state is what assistive technology reads.
class ToggleSwitch : public QAbstractButton {
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalbex
