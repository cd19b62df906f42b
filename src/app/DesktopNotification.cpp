/*
 * Builds one Notify call for the session bus and sends it in two ways: one blocks for the reply
 * and reports whether it came, the other queues the call and returns at once.
 */
#include "app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace kalbex {

namespace {

QDBusMessage notifyCall(const std::string& summary, const std::string& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Qt derives the D-Bus signature from the C++ types, so order and types must stay as they are:
    // 0u is unsigned because the id is. Zero replaces no earlier notification, and -1 leaves the
    // display time to the service.
    call << QStringLiteral("Kalbex") << 0u << QStringLiteral("kalbex") << QString::fromStdString(summary)
         << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
    return call;
}

}  // namespace

bool sendDesktopNotification(const std::string& summary, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage call = notifyCall(summary, body);
    // Nothing else runs yet: the program is about to end, and a service that hangs must not keep it.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    // An error or a timeout also comes back as a message, so only the type tells success.
    return reply.type() == QDBusMessage::ReplyMessage;
}

void postDesktopNotification(const std::string& summary, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.send(notifyCall(summary, body));
    }
}

}  // namespace kalbex
