#pragma once

#include <QAbstractButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <vector>

#include "panels/qt/RollingDigitsLabel.h"

namespace kalbex {

class ImageOverlayController;

// A round toolbar button with a drawn symbol: a faint filled circle behind it, stronger while
// pressed (the circle style of the image toolbar).
class ImageOverlayCircleButton : public QAbstractButton {
  public:
    enum class Symbol { photo, clipboard, trash, checkmark };
    ImageOverlayCircleButton(Symbol symbol, QWidget* parent);
    QSize sizeHint() const override { return {32, 32}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Symbol symbol_;
};

// The row of the image toolbar: choose a file, paste, the opacity slider and its percentage,
// delete, approve. Reads the controller's state whenever it changes.
class ImageOverlayControls : public QWidget {
  public:
    ImageOverlayControls(ImageOverlayController& controller, std::function<bool()> compositing,
                         bool reduceMotion, QWidget* parent);
    ~ImageOverlayControls() override;

    // Reads the controller's state again.
    void refresh();

    ImageOverlayCircleButton* openButton() const { return open_; }
    ImageOverlayCircleButton* pasteButton() const { return paste_; }
    QSlider* slider() const { return slider_; }
    RollingDigitsLabel* percentage() const { return percentage_; }
    ImageOverlayCircleButton* deleteButton() const { return delete_; }
    ImageOverlayCircleButton* approveButton() const { return approve_; }

  private:
    ImageOverlayController& controller_;
    std::function<bool()> compositing_;
    ImageOverlayCircleButton* open_;
    ImageOverlayCircleButton* paste_;
    QSlider* slider_;
    RollingDigitsLabel* percentage_;
    ImageOverlayCircleButton* delete_;
    ImageOverlayCircleButton* approve_;
    std::vector<std::size_t> connections_;
    bool refreshing_ = false;
};

}  // namespace kalbex
