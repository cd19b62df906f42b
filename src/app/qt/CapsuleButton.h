#pragma once

#include <QPushButton>

namespace kalbex {

// The settings' bordered push button: a capsule with a faint fill, its text elided to fit.
class CapsuleButton : public QPushButton {
  public:
    explicit CapsuleButton(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Drawn in the accent colour, e.g. while a recorder waits for keys.
    virtual bool highlighted() const { return false; }
};

}  // namespace kalbex
