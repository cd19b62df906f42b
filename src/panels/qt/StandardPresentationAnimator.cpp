#include "panels/qt/StandardPresentationAnimator.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPropertyAnimation>
#include <cmath>
#include <utility>

namespace kalbex {

namespace {

QEasingCurve easing(const PresentationAnimation& animation) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    if (animation.curve == PresentationAnimation::Curve::timing) {
        curve.addCubicBezierSegment(QPointF(animation.x1, animation.y1), QPointF(animation.x2, animation.y2),
                                    QPointF(1, 1));
    } else {
        // The standard ease-out timing curve.
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    }
    return curve;
}

}  // namespace

StandardPresentationAnimator::StandardPresentationAnimator() = default;

StandardPresentationAnimator::~StandardPresentationAnimator() = default;

void StandardPresentationAnimator::animate(std::optional<PresentationAnimation> animation,
                                           std::function<void()> changes, std::function<void()> completion) {
    if (animation && std::lround(animation->duration * 1000.0) <= 0) {
        animation.reset();
    }
    auto outerAnimation = std::exchange(current_, animation);
    auto* group = animation ? new QParallelAnimationGroup(&context_) : nullptr;
    auto* outerGroup = std::exchange(group_, group);
    if (changes) {
        changes();
    }
    current_ = outerAnimation;
    group_ = outerGroup;

    if (!group || group->animationCount() == 0) {
        delete group;
        if (completion) {
            completion();
        }
        return;
    }
    QObject::connect(group, &QAbstractAnimation::finished, group, [completion = std::move(completion)] {
        if (completion) {
            completion();
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void StandardPresentationAnimator::change(QObject* target, const QByteArray& property,
                                          const QVariant& value) {
    if (!current_ || !group_) {
        target->setProperty(property.constData(), value);
        return;
    }
    auto* a = new QPropertyAnimation(target, property);
    a->setDuration(static_cast<int>(std::lround(current_->duration * 1000.0)));
    a->setEasingCurve(easing(*current_));
    a->setStartValue(target->property(property.constData()));
    a->setEndValue(value);
    group_->addAnimation(a);
}

}  // namespace kalbex
