#pragma once

#include <QObject>

#include "panels/PresentationScheduling.h"

namespace kalbex {

// Animations on Qt's main loop: a QVariantAnimation from 0 to 1 along the Bezier timing curve.
class StandardPresentationAnimator : public PresentationAnimating {
  public:
    StandardPresentationAnimator();
    ~StandardPresentationAnimator() override;

    void animate(std::optional<PresentationAnimation> animation, std::function<void(double progress)> changes,
                 std::function<void()> completion) override;

  private:
    QObject context_;
};

}  // namespace kalbex
