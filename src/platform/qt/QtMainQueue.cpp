/*
 * Queues each piece of work on the thread that the context_ object belongs to.
 */
#include "platform/qt/QtMainQueue.h"

#include <QMetaObject>

namespace kalbex {

QtMainQueue::QtMainQueue() = default;

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace kalbex
