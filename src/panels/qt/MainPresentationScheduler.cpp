#include "panels/qt/MainPresentationScheduler.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <stop_token>

namespace kalbex {

namespace {

// A wait until `seconds` from now on the boot-time clock, which keeps counting while the computer
// sleeps (Qt's timers count on the monotonic clock, which stops): a timerfd the event loop
// watches. Absent when the system gives no timerfd.
QSocketNotifier* bootClockWait(double seconds, QObject* parent) {
    int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double whole = std::floor(seconds);
    long long nanoseconds = now.tv_nsec + std::llround((seconds - whole) * 1e9);
    itimerspec deadline{};
    deadline.it_value.tv_sec =
        now.tv_sec + static_cast<time_t>(std::min(whole, 1e12)) + nanoseconds / 1000000000;
    deadline.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &deadline, nullptr) != 0) {
        close(fd);
        return nullptr;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
    // QObject's destructor signals after the notifier has left the event loop: the fd may go then.
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
    return notifier;
}

}  // namespace

MainPresentationScheduler::MainPresentationScheduler() = default;

MainPresentationScheduler::~MainPresentationScheduler() = default;

std::shared_ptr<ScheduledOperation> MainPresentationScheduler::schedule(std::chrono::duration<double> delay,
                                                                        std::function<void()> action) {
    auto operation = std::make_shared<ScheduledOperation>(std::move(action));
    double seconds = std::max(0.0, delay.count());

    // A zero delay is the next turn of the loop, in the order of scheduling: a zero timer. Other
    // delays wait on the boot-time clock, or on a precise timer where there is no timerfd.
    QSocketNotifier* notifier = seconds > 0 ? bootClockWait(seconds, &context_) : nullptr;
    QTimer* timer = nullptr;
    if (!notifier) {
        timer = new QTimer(&context_);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2147483647.0)));
    }
    QObject* wait = notifier ? static_cast<QObject*>(notifier) : timer;

    // Cancelling the operation ends the wait; the wait holds the operation until it ends.
    std::stop_source task;
    auto stopWait = std::make_shared<std::stop_callback<std::function<void()>>>(
        task.get_token(), std::function<void()>([guard = QPointer<QObject>(wait)] {
            if (auto* t = qobject_cast<QTimer*>(guard.data())) {
                t->stop();
            } else if (auto* n = qobject_cast<QSocketNotifier*>(guard.data())) {
                n->setEnabled(false);
            }
            if (guard) {
                guard->deleteLater();
            }
        }));
    auto finish = [wait, operation, stopWait] {
        if (auto* n = qobject_cast<QSocketNotifier*>(wait)) {
            n->setEnabled(false);
        }
        wait->deleteLater();
        operation->fire();
    };
    if (notifier) {
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, finish);
    } else {
        QObject::connect(timer, &QTimer::timeout, timer, finish);
    }
    operation->attachTask(task);
    if (timer) {
        timer->start();
    }
    return operation;
}

}  // namespace kalbex
