#pragma once

#include <QLocale>
#include <QString>
#include <functional>

#include "panels/qt/FloatingPanel.h"
#include "panels/qt/RollingDigitsLabel.h"

namespace kalbex {

// A fraction as a whole percentage the way `locale` writes it: "60%", "60 %", "%60".
QString percentText(double fraction, const QLocale& locale);

// The tolerance panel's window: "Tolerance", the value as a percentage whose digits roll, and a bar
// of the value out of 60 %. Assistive technology finds one adjustable element, "Edge tolerance".
class TolerancePanelWindow : public FloatingPanel {
    Q_OBJECT

  public:
    TolerancePanelWindow(StandardPresentationAnimator& animator, Environment environment);

    void setTolerance(double tolerance);
    double tolerance() const { return tolerance_; }
    QString valueText() const { return digits_->text(); }

    // Steps from assistive technology: +1 or -1.
    std::function<void(int)> adjust;
    std::function<void(bool)> hover;

  protected:
    void paintContent(QPainter& painter) override;
    QRectF glassRect() const override;
    double glassRadius() const override;
    std::vector<QWidget*> paintingChildren() const override { return {digits_}; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QRectF rowRect() const;

    RollingDigitsLabel* digits_;
    double tolerance_ = -1;
};

}  // namespace kalbex
