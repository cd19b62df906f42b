#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>

namespace kalbex {

namespace {

constexpr int answerTimeoutMs = 3000;

// Display names such as ":0", ":1.0" or "host:10.0" as part of a file name.
QString fileSafe(const std::string& display) {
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
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return QString::fromLocal8Bit(runtime);
    }
    const QString fallback = QStringLiteral("/tmp/kalbex-%1").arg(::getuid());
    ::mkdir(fallback.toLocal8Bit().constData(), 0700);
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
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& display) {
    if (auto folder = runtimeFolder(problem_)) {
        folder_ = *folder;
        const QString base = QStringLiteral("kalbex-display-%1").arg(fileSafe(display));
        lockPath_ = QDir(folder_).filePath(base + QStringLiteral(".lock"));
        socketPath_ = QDir(folder_).filePath(base + QStringLiteral(".socket"));
    }
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool SingleInstance::acquire() {
    if (lockPath_.isEmpty()) {
        // Without a place to meet, every start runs on its own.
        return true;
    }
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

bool SingleInstance::send(CommandLine::Command command) const {
    if (socketPath_.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(answerTimeoutMs) || !sameUser(socket)) {
        return false;
    }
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

bool SingleInstance::listen(std::function<void(CommandLine::Command)> received) {
    if (socketPath_.isEmpty() || lockFd_ < 0) {
        return false;
    }
    received_ = std::move(received);
    // A socket left by a crashed holder: we hold the lock, so it is nobody's.
    QLocalServer::removeServer(socketPath_);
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
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                // A well-behaved sender writes one short line; anything longer is dropped.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            const std::string word = socket->readLine(64).trimmed().toStdString();
            auto command = commandFromWord(word);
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
