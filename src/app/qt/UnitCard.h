#pragma once

#include <QAbstractButton>
#include <functional>

class QPainter;

namespace kalbex {

// One option of the measurement units: a preview picture in a frame that turns the accent colour
// while the option is chosen, and its title underneath. Checked while chosen.
class UnitCard : public QAbstractButton {
  public:
    using Picture = std::function<void(QPainter&, const QRectF&)>;

    UnitCard(const QString& title, Picture picture, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The checked state follows the settings, never the click itself.
    void nextCheckState() override {}

  private:
    Picture picture_;
};

}  // namespace kalbex
