#include "panels/qt/MainPresentationScheduler.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <stop_token>

namespace kalbex {

MainPresentationScheduler::MainPresentationScheduler() = default;

MainPresentationScheduler::~MainPresentationScheduler() = default;

std::shared_ptr<ScheduledOperation> MainPresentationScheduler::schedule(std::chrono::duration<double> delay,
                                                                        std::function<void()> action) {
    auto operation = std::make_shared<ScheduledOperation>(std::move(action));
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    double ms = std::ceil(std::max(0.0, delay.count()) * 1000.0);
    timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));

    // Cancelling the operation stops the timer; the timer holds the operation until it fires.
    std::stop_source task;
    auto stopTimer = std::make_shared<std::stop_callback<std::function<void()>>>(
        task.get_token(), std::function<void()>([guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        }));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, operation, stopTimer] {
        timer->deleteLater();
        operation->fire();
    });
    operation->attachTask(task);
    timer->start();
    return operation;
}

}  // namespace kalbex
