#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "panels/NumericLabelTransition.h"

namespace kalbex {

// A one-line text whose changed characters roll into place (NumericLabelTransition): for numbers
// that count, such as a percentage the user is adjusting. Its accessible name is the text.
class RollingDigitsLabel : public QWidget {
    Q_OBJECT

  public:
    explicit RollingDigitsLabel(QWidget* parent = nullptr);

    // Changes the text, rolling unless it is the first text or reduced motion is on.
    void setText(const QString& text);
    QString text() const { return text_; }

    void setReduceMotion(bool reduceMotion);
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    // The seconds the roll is timed on; a steady clock unless a test sets another.
    void setClock(std::function<double()> clock);

    bool isRolling() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    NumericLabelTransition transition_;
    QString text_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<double()> clock_;
    QTimer frameTimer_;
};

}  // namespace kalbex
