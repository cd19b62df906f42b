#include "panels/qt/MainPresentationScheduler.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

namespace kalbex {

MainPresentationScheduler::MainPresentationScheduler() = default;

MainPresentationScheduler::~MainPresentationScheduler() = default;

std::shared_ptr<ScheduledOperation> MainPresentationScheduler::schedule(PresentationDelay delay,
                                                                        std::function<void()> action) {
    auto operation = std::make_shared<ScheduledOperation>(std::move(action));
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    double ms = std::ceil(std::max(0.0, delay.count()) * 1000.0);
    timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));
    // The timer holds the operation until it fires or is stopped; the operation can stop the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, operation] {
        timer->deleteLater();
        operation->fire();
    });
    QPointer<QTimer> guard(timer);
    operation->setTask([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
    timer->start();
    return operation;
}

}  // namespace kalbex
