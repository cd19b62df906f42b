/*
 * Decides whether this process is the first for its display, and carries command words from later
 * starts to that first one. acquire() claims a session-bus name and then a file lock; when either
 * is held elsewhere the caller turns to send() and holder() instead of listen(). Commands arrive
 * through a bus object or a local socket, and both routes check that the peer runs under this
 * user's id before they hand the command to received_. The bus object exists from acquire() on, so
 * commands that come before listen() wait in pending_.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kalbex {

namespace {

// Applies to each wait by itself, not to a whole send(): the bus call, connecting, writing and
// every wait for the answer may each take this long.
constexpr int answerTimeoutMs = 3000;

// Display names such as ":0", ":1.0" or "host:10.0" as part of a file name.
QString fileSafe(const std::string& display) {
    // A slash becomes an underscore too, so a display name cannot point outside the runtime
    // folder: "host:10.0" gives "host_10.0".
    QString name;
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        name += plain ? QChar(c) : QChar('_');
    }
    return name;
}

// The user's runtime folder, or a private folder of our own in /tmp where the session has none.
std::optional<QString> runtimeFolder(std::optional<std::string>& problem) {
    // Only an absolute path counts; an unset, empty or relative value leads to the folder in /tmp.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return QString::fromLocal8Bit(runtime);
    }
    // The result of mkdir is not looked at, because the folder may be there from an earlier start;
    // the check below decides in both cases.
    const QString fallback = QStringLiteral("/tmp/kalbex-%1").arg(::getuid());
    ::mkdir(fallback.toLocal8Bit().constData(), 0700);
    // lstat looks at a symbolic link itself, so a link of that name fails the directory test. The
    // mask 077 keeps the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and is
    // refused.
    struct stat info {};
    // Someone else's folder of that name would let them answer in our place.
    if (::lstat(fallback.toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        problem = "no private runtime folder (XDG_RUNTIME_DIR is not set and " + fallback.toStdString() +
                  " is not ours alone)";
        return std::nullopt;
    }
    return fallback;
}

// The peer of a local connection must be this user.
bool sameUser(const QLocalSocket& socket) {
    // The kernel supplies these credentials, not the peer. send() checks the listening side this
    // way and serve() the connecting side.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

// Whether the bus says `service` (a unique or well-known name) belongs to this user.
bool busPeerIsThisUser(const QDBusConnection& bus, const QString& service) {
    QDBusConnectionInterface* bus_interface = bus.interface();
    if (!bus_interface) {
        return false;
    }
    // The bus daemon is asked for the owner's user id; a failed lookup counts as another user.
    const QDBusReply<uint> uid = bus_interface->serviceUid(service);
    return uid.isValid() && uid.value() == ::getuid();
}

}  // namespace

// Answers Command(word) calls: "ok" for a command it carries out, "unknown" otherwise.
class SingleInstance::BusObject : public QDBusVirtualObject {
  public:
    explicit BusObject(SingleInstance& owner) : owner_(owner) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
                   "<interface name=\"%1\"><method name=\"Command\">"
                   "<arg name=\"command\" type=\"s\" direction=\"in\"/>"
                   "<arg name=\"answer\" type=\"s\" direction=\"out\"/></method></interface>")
            .arg(QString::fromLatin1(busInterface));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False leaves the message to Qt as not handled. An empty interface is let through because
        // D-Bus makes that field optional in method calls.
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.member() != QStringLiteral("Command") ||
            (!message.interface().isEmpty() && message.interface() != QLatin1String(busInterface))) {
            return false;
        }
        // The session bus is the user's own, but a bus shared wider must not let others in.
        if (!busPeerIsThisUser(connection, message.service())) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                     QStringLiteral("Only this user can command Kalbex.")));
            return true;
        }
        const QList<QVariant> arguments = message.arguments();
        // Stays empty for a wrong number of arguments, an argument that is not a string or a word
        // that is no command; all three are answered "unknown".
        std::optional<CommandLine::Command> command;
        if (arguments.size() == 1 && arguments.front().userType() == QMetaType::QString) {
            command = commandFromWord(arguments.front().toString().toStdString());
        }
        // The answer goes out before the command runs, so the sender's wait does not depend on how
        // long the command takes. A command put in the queue is answered "ok" as well.
        connection.send(message.createReply(command ? QStringLiteral("ok") : QStringLiteral("unknown")));
        if (command && owner_.received_) {
            owner_.received_(*command);
        } else if (command) {
            owner_.pending_.push_back(*command);
        }
        return true;
    }

  private:
    SingleInstance& owner_;
};

QString SingleInstance::busName(const std::string& display, DisplayKind kind) {
    // The prefix also keeps the last part of the name from starting with a digit, which D-Bus
    // forbids.
    QString name = kind == DisplayKind::x11 ? QStringLiteral("io.github.kalbex.Kalbex.x11_")
                                            : QStringLiteral("io.github.kalbex.Kalbex.wayland_");
    // The underscore is encoded too, as it introduces the codes: ":1.0" gives "_3a1_2e0" and
    // ":1_0" gives "_3a1_5f0". The cast to unsigned char keeps bytes above 127 at two digits.
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Every other character as its hex code, so that ":1.0" and ":1_0" stay apart.
        name += plain ? QString(QChar(c))
                      : QStringLiteral("_%1").arg(unsigned(static_cast<unsigned char>(c)), 2, 16, QChar('0'));
    }
    return name;
}

// Works out the names but claims nothing; that is left to acquire(). Without a usable folder both
// paths stay empty, which takeLock(), send() and listen() test for.
SingleInstance::SingleInstance(const std::string& display, DisplayKind kind)
    : busName_(busName(display, kind)) {
    if (auto folder = runtimeFolder(problem_)) {
        folder_ = *folder;
        const QString base = kind == DisplayKind::x11
                                 ? QStringLiteral("kalbex-display-%1").arg(fileSafe(display))
                                 : QStringLiteral("kalbex-wayland-%1").arg(fileSafe(display));
        lockPath_ = QDir(folder_).filePath(base + QStringLiteral(".lock"));
        socketPath_ = QDir(folder_).filePath(base + QStringLiteral(".socket"));
    }
}

SingleInstance::~SingleInstance() {
    releaseBusName();
    server_.close();
    // The lock goes last because it guards the socket path: released earlier, it would let a new
    // instance create its socket there just before server_.close() removes it.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool SingleInstance::acquire() {
    // With a session bus its name for the display decides; the lock then still keeps out a start
    // that has no bus.
    if (claimBusName() == BusClaim::heldElsewhere) {
        return false;
    }
    // The name can be free while the lock is held, when the holder has no bus. The name must then
    // be given back, or send() would find it registered and call this very process.
    if (!takeLock()) {
        releaseBusName();
        return false;
    }
    return true;
}

// False means only that another process holds the lock. If the file cannot be opened the start
// goes ahead, with lockFd_ left at -1 so that listen() stays off the socket.
bool SingleInstance::takeLock() {
    if (lockPath_.isEmpty()) {
        // Without a place to meet, every start runs on its own.
        return true;
    }
    // Opened without O_TRUNC, so a start that fails to get the lock leaves the holder's process id
    // in place. O_CLOEXEC keeps programs launched from here from inheriting the descriptor and
    // with it the lock.
    lockFd_ = ::open(lockPath_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        problem_ = "cannot open " + lockPath_.toStdString() + ": " + std::strerror(errno);
        return true;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lockFd_, 0) == 0) {
        (void)!::pwrite(lockFd_, pid.data(), pid.size(), 0);
    }
    return true;
}

std::optional<long> SingleInstance::holder() const {
    const int fd = ::open(lockPath_.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    // Reading one byte less than the zeroed buffer holds keeps the text terminated for strtol,
    // which stops at the newline: "4321\n" gives 4321. Text that is no number gives 0 and so no
    // holder.
    char buffer[32] = {};
    const ssize_t count = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (count <= 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long pid = std::strtol(buffer, &end, 10);
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

bool SingleInstance::sendOnBus(CommandLine::Command command) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The owner is checked before the call, so the command word is not sent to a name held by
    // another user.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(busName_).value() ||
        !busPeerIsThisUser(bus, busName_)) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        busName_, QLatin1String(busPath), QLatin1String(busInterface), QStringLiteral("Command"));
    call << QString::fromStdString(commandWord(command));
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().front().toString() == QStringLiteral("ok");
}

// Without a usable bus the result is noBus, and acquire() lets the lock alone decide. The flags
// make a losing request fail at once instead of queueing, and keep a later start from taking the
// name over.
SingleInstance::BusClaim SingleInstance::claimBusName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return BusClaim::noBus;
    }
    const auto registered = bus.interface()->registerService(
        busName_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!registered.isValid()) {
        return BusClaim::noBus;
    }
    if (registered.value() != QDBusConnectionInterface::ServiceRegistered) {
        return BusClaim::heldElsewhere;
    }
    // Set before the registration because releaseBusName() does nothing without it; a failed
    // registration can then still give the name back.
    busObject_ = std::make_unique<BusObject>(*this);
    if (!bus.registerVirtualObject(QLatin1String(busPath), busObject_.get())) {
        releaseBusName();
        return BusClaim::noBus;
    }
    return BusClaim::taken;
}

// busObject_ doubles as the mark that the name is held, so a call without a claim, or a second
// call, does nothing. The object leaves the bus before it is destroyed.
void SingleInstance::releaseBusName() {
    if (busObject_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(busPath));
        bus.unregisterService(busName_);
        busObject_.reset();
    }
}

// Tries the bus first and falls back to the socket on any failure there, which also reaches a
// holder that has no bus. It blocks the caller while it waits.
bool SingleInstance::send(CommandLine::Command command) const {
    if (sendOnBus(command)) {
        return true;
    }
    if (socketPath_.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(answerTimeoutMs) || !sameUser(socket)) {
        return false;
    }
    // The newline ends the word: serve() acts only once a whole line has arrived.
    socket.write(QByteArray::fromStdString(commandWord(command) + "\n"));
    if (!socket.waitForBytesWritten(answerTimeoutMs)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs)) {
            return false;
        }
    }
    return socket.readLine().trimmed() == "ok";
}

// The result speaks for the socket only. After false, commands from the bus still reach
// `received`.
bool SingleInstance::listen(std::function<void(CommandLine::Command)> received) {
    received_ = std::move(received);
    // Commands that came on the bus before anyone listened.
    for (CommandLine::Command command : std::exchange(pending_, {})) {
        // Put off until the event loop runs, so no command is carried out inside listen(). With
        // `this` as context, a command still waiting is dropped if the instance is destroyed.
        QTimer::singleShot(0, this, [this, command] { received_(command); });
    }
    // A start that went ahead without the lock must stop here, since the socket removed below
    // could belong to a running instance.
    if (socketPath_.isEmpty() || lockFd_ < 0) {
        return false;
    }
    // A socket left by a crashed holder: we hold the lock, so it is nobody's.
    QLocalServer::removeServer(socketPath_);
    // Takes effect only if set before listen(), which creates the socket file with these
    // permissions.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        problem_ =
            "cannot listen on " + socketPath_.toStdString() + ": " + server_.errorString().toStdString();
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] { serve(); });
    return true;
}

void SingleInstance::serve() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A line can arrive in pieces; a short incomplete one stays buffered until the next
            // readyRead.
            if (!socket->canReadLine()) {
                // A well-behaved sender writes one short line; anything longer is dropped.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            const std::string word = socket->readLine(64).trimmed().toStdString();
            auto command = commandFromWord(word);
            // As on the bus, the sender gets its answer before the command runs.
            // disconnectFromServer() still writes out waiting data before it closes.
            socket->write(command ? "ok\n" : "unknown\n");
            socket->flush();
            socket->disconnectFromServer();
            if (command && received_) {
                received_(*command);
            }
        });
    }
}

}  // namespace kalbex
