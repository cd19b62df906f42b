#include "panels/qt/StandardPresentationAnimator.h"

#include <QEasingCurve>
#include <QPointF>
#include <QVariantAnimation>
#include <cmath>

namespace kalbex {

StandardPresentationAnimator::StandardPresentationAnimator() = default;

StandardPresentationAnimator::~StandardPresentationAnimator() = default;

void StandardPresentationAnimator::animate(std::optional<PresentationAnimation> animation,
                                           std::function<void(double progress)> changes,
                                           std::function<void()> completion) {
    int ms = animation ? static_cast<int>(std::lround(animation->duration.count() * 1000.0)) : 0;
    if (ms <= 0) {
        if (changes) {
            changes(1.0);
        }
        if (completion) {
            completion();
        }
        return;
    }
    if (changes) {
        changes(0.0);
    }
    auto* a = new QVariantAnimation(&context_);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(animation->x1, animation->y1), QPointF(animation->x2, animation->y2),
                                QPointF(1, 1));
    a->setEasingCurve(curve);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    if (changes) {
        QObject::connect(a, &QVariantAnimation::valueChanged, a,
                         [changes](const QVariant& value) { changes(value.toDouble()); });
    }
    QObject::connect(a, &QVariantAnimation::finished, a, [completion] {
        if (completion) {
            completion();
        }
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kalbex
