#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/Geometry.h"
#include "core/Measurement.h"
#include "overlay/DimensionLabel.h"

namespace kalbex {

// The label font: 10 points, medium weight. DejaVu Sans (and most sans fonts on Linux) draw digits of
// one width by default, so a changing number does not jitter.
QFont dimensionLabelFont();

// TextMeasuring in the label font.
class QtTextMeasuring : public TextMeasuring {
  public:
    QtTextMeasuring();
    Size naturalSize(std::string_view text) const override;
    double lineHeight() const { return lineHeight_; }

  private:
    QFont font_;
    double lineHeight_ = 0;
};

// One floating dimension label: a translucent rounded capsule with the value, and the design tool's
// badge over its upper-right corner when the value is in its canvas pixels and its icon exists.
// Never takes pointer events; the overlay shows its tool tip instead.
class DimensionLabelView : public QWidget {
  public:
    // Without an icon the design tool's theme icon is used, when the desktop has one, else a badge
    // of our own.
    explicit DimensionLabelView(QWidget* parent, std::optional<QIcon> icon = std::nullopt);

    // Returns the label's size in points.
    // Told whenever the label repaints itself, for a host that paints it without a window.
    void setRepaintHook(std::function<void()> hook) { repaintHook_ = std::move(hook); }
    Size update(const std::string& text, bool dark, std::optional<MeasurementSource> source,
                bool approximate);

    const QString& text() const { return text_; }
    bool dark() const { return dark_; }
    bool hasSourceIcon() const { return hasSourceIcon_; }
    // How often the displayed text was replaced: an unchanged text keeps it.
    int textChanges() const { return textChanges_; }

    // The design tool's icon from the desktop's icon theme or our own badge, made once.
    static const std::optional<QIcon>& designToolIcon();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> repaintHook_;
    std::optional<QIcon> icon_;
    QtTextMeasuring measuring_;
    QString text_;
    std::string rawText_;
    bool dark_ = false;
    bool hasSourceIcon_ = false;
    int textChanges_ = 0;
};

}  // namespace kalbex
