/*
 * Plays a batch of property changes as one transaction. animate() opens it by putting the curve
 * and a new group into current_ and group_, runs the changes callback, then closes it and starts
 * the group. change(), called from that callback, reads the two members and adds one property
 * animation to the group, while outside an animated transaction it writes the property directly.
 * running_ remembers which animation drives which property, so that a newer one can take over.
 */
#include "panels/qt/StandardPresentationAnimator.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPropertyAnimation>
#include <QTimer>
#include <algorithm>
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
    // Qt counts whole milliseconds, so a duration that rounds to none, such as 0.0004 s, is
    // handled as no animation and the changes apply at once.
    if (animation && std::lround(animation->duration * 1000.0) <= 0) {
        animation.reset();
    }
    // The outer transaction is put aside so that animate() can be called from within changes. An
    // inner call without animation leaves group_ null, and its changes apply at once even inside
    // an animated outer one.
    auto outerAnimation = std::exchange(current_, animation);
    auto* group = animation ? new QParallelAnimationGroup(&context_) : nullptr;
    auto* outerGroup = std::exchange(group_, group);
    if (changes) {
        changes();
    }
    // Restored before any completion can run, so that a change() made by the completion doesn't
    // join this group.
    current_ = outerAnimation;
    group_ = outerGroup;

    // Nothing to wait for: the completion runs before animate() returns. The group is null here
    // for an unanimated call, which delete accepts.
    if (!group || group->animationCount() == 0) {
        delete group;
        if (completion) {
            completion();
        }
        return;
    }
    // Stopped: finished, or left with nothing to animate because later changes took its properties
    // over. The latter happens inside those changes; the completion waits for the next turn then.
    QObject::connect(group, &QAbstractAnimation::stateChanged, &context_,
                     [this, group, completion = std::move(completion)](QAbstractAnimation::State state) {
                         // Starting the group emits stateChanged too, with Running.
                         if (state != QAbstractAnimation::Stopped || !completion) {
                             return;
                         }
                         if (group->currentLoopTime() >= group->duration()) {
                             completion();
                         } else {
                             ++deferred_;
                             QTimer::singleShot(0, &context_, [this, completion] {
                                 --deferred_;
                                 completion();
                             });
                         }
                     });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool StandardPresentationAnimator::idle() const {
    // A stopped group only waits for its deletion.
    const auto groups = context_.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly);
    return deferred_ == 0 && std::none_of(groups.begin(), groups.end(), [](const QAbstractAnimation* group) {
               return group->state() != QAbstractAnimation::Stopped;
           });
}

void StandardPresentationAnimator::change(QObject* target, const QByteArray& property,
                                          const QVariant& value) {
    if (!current_ || !group_) {
        target->setProperty(property.constData(), value);
        return;
    }
    // An animation of ours still running on this property lets go of it.
    std::erase_if(running_, [](const Running& r) { return !r.animation || !r.target; });
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->target == target && it->property == property) {
            // Copied out because erasing the entry destroys its own pointer.
            QPointer<QPropertyAnimation> previous = it->animation;
            running_.erase(it);
            if (auto* group = qobject_cast<QParallelAnimationGroup*>(previous->group())) {
                group->removeAnimation(previous);
                // removeAnimation() hands ownership back, so the animation has to be deleted here.
                delete previous.data();
                if (group->animationCount() == 0) {
                    group->stop();
                }
            }
            break;
        }
    }
    auto* a = new QPropertyAnimation(target, property);
    running_.push_back({target, property, a});
    a->setDuration(static_cast<int>(std::lround(current_->duration * 1000.0)));
    a->setEasingCurve(easing(*current_));
    // Read after the earlier animation has let go, so a takeover continues from the value on
    // screen: a 0 to 1 fade caught at 0.5 goes on from 0.5.
    a->setStartValue(target->property(property.constData()));
    a->setEndValue(value);
    group_->addAnimation(a);
}

}  // namespace kalbex
