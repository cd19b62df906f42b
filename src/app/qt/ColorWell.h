#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <functional>

namespace kalbex {

// A swatch of a colour that opens a colour chooser (without an opacity control) under itself; a
// colour accepted there is handed to `onChosen`. The swatch shows only what setColor gives it.
class ColorWell : public QAbstractButton {
  public:
    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setOnChosen(std::function<void(const QColor&)> onChosen) { onChosen_ = std::move(onChosen); }

    QSize sizeHint() const override { return {44, 22}; }

    void openChooser();
    // The chooser while it is open.
    QColorDialog* chooser() const { return chooser_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    std::function<void(const QColor&)> onChosen_;
    QPointer<QWidget> chooserWindow_;
    QPointer<QColorDialog> chooser_;
};

}  // namespace kalbex
