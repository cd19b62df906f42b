#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <vector>

#include "panels/PresentationScheduling.h"

class QParallelAnimationGroup;
class QPropertyAnimation;

namespace kalbex {

// Animated changes over Qt's animation framework. Qt has no implicit animations, so the changes
// given to animate() set their animatable properties through change(): inside an animated
// transaction each becomes a QPropertyAnimation with the transaction's curve and duration, all
// running together; anywhere else the property is set at once. The completion runs when the last
// of them has finished (at once when the changes animated nothing). A later change of the same
// property takes it over: the earlier animation lets go of it, and a transaction left with nothing
// to animate completes then.
class StandardPresentationAnimator : public PresentationAnimating {
  public:
    StandardPresentationAnimator();
    ~StandardPresentationAnimator() override;

    void animate(std::optional<PresentationAnimation> animation, std::function<void()> changes,
                 std::function<void()> completion) override;

    // Sets `property` of `target` to `value`, animated when called from the changes of an animated
    // transaction.
    void change(QObject* target, const QByteArray& property, const QVariant& value);

    // Whether no transaction runs or waits to complete, so that a test can wait for the end.
    bool idle() const;

  private:
    QObject context_;
    std::optional<PresentationAnimation> current_;
    QParallelAnimationGroup* group_ = nullptr;
    struct Running {
        QPointer<QObject> target;
        QByteArray property;
        QPointer<QPropertyAnimation> animation;
    };
    std::vector<Running> running_;
    int deferred_ = 0;  // completions waiting for their turn
};

}  // namespace kalbex
