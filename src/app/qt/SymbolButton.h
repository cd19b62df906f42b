#pragma once

#include <QAbstractButton>

#include "app/qt/SettingsSymbols.h"

namespace kalbex {

// A plain button showing only a symbol, with a capsule highlight under the pointer.
class SymbolButton : public QAbstractButton {
  public:
    SymbolButton(settings::Symbol symbol, int symbolSize, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    settings::Symbol symbol_;
    int symbolSize_;
};

}  // namespace kalbex
