#pragma once

#include <QRadioButton>
#include <QRectF>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/Measurement.h"
#include "panels/qt/FloatingPanel.h"

namespace kalbex {

// One tool's button: the palette paints it; the button takes the click and speaks for the tool
// (a radio button named after the tool, identifier "tool." + its raw name).
class PaletteButton : public QRadioButton {
    Q_OBJECT

  public:
    PaletteButton(Tool tool, QWidget* parent);
    Tool tool() const { return tool_; }
    bool isToolSelected() const { return isToolSelected_; }
    void setToolSelected(bool selected);

  protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void nextCheckState() override {}

  private:
    Tool tool_;
    bool isToolSelected_ = false;
};

// The palette of the seven tools at the bottom of the display under the pointer: each an icon over
// its name, the current one highlighted. A click chooses the tool; the pointer on the palette is
// reported so the overlay can hold back its cursor marks.
class ToolPaletteWindow : public FloatingPanel {
    Q_OBJECT
    Q_PROPERTY(QRectF highlight READ highlight WRITE setHighlight)
    Q_PROPERTY(double highlightOpacity READ highlightOpacity WRITE setHighlightOpacity)

  public:
    ToolPaletteWindow(StandardPresentationAnimator& animator, Environment environment);

    // The current tool and the buttons' tool tips, in tool order.
    void setTools(Tool selected, const std::array<std::string, 7>& toolTips);

    std::function<void(Tool)> select;
    std::function<void(bool)> hover;

    const std::array<PaletteButton*, 7>& buttons() const { return buttons_; }
    QRectF highlight() const { return highlight_; }
    void setHighlight(const QRectF& highlight);
    double highlightOpacity() const { return highlightOpacity_; }
    void setHighlightOpacity(double opacity);

  protected:
    void paintContent(QPainter& painter) override;
    QRectF glassRect() const override;
    double glassRadius() const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    const QImage& icon(std::size_t index, QSizeF size, qreal ratio, const QColor& colour);

    std::array<PaletteButton*, 7> buttons_{};
    std::array<QImage, 7> icons_;
    QColor iconColour_;
    std::optional<std::pair<Tool, std::array<std::string, 7>>> shown_;
    QRectF highlight_;
    double highlightOpacity_ = 1;
};

}  // namespace kalbex
