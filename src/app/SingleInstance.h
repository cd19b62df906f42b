#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace kalbex {

// One Kalbex per user and display. The first start holds a lock in the user's runtime folder named
// after the display, owns a session-bus name that carries the display and listens on a socket
// beside the lock; a later start on the same display hands its command over (on the bus, or on the
// socket where there is no session bus) and ends. Programs on other displays use other names and
// never meet.
class SingleInstance : public QObject {
  public:
    static constexpr const char* busPath = "/io/github/kalbex/Kalbex";
    static constexpr const char* busInterface = "io.github.kalbex.Kalbex1";
    // Which kind of display names the instance: an X display or a Wayland compositor's socket.
    enum class DisplayKind { x11, wayland };

    // The bus name of the instance on `display`: ":0" becomes io.github.kalbex.Kalbex.x11_3a0,
    // the Wayland socket "wayland-1" io.github.kalbex.Kalbex.wayland_wayland_2d1.
    static QString busName(const std::string& display, DisplayKind kind = DisplayKind::x11);

    // `display` is the X display name ($DISPLAY) or the Wayland socket ($WAYLAND_DISPLAY).
    explicit SingleInstance(const std::string& display, DisplayKind kind = DisplayKind::x11);
    ~SingleInstance() override;

    // Takes the lock: true when this is the first instance. Otherwise `holder()` says who has it.
    bool acquire();
    // The process id written by the instance holding the lock, when readable.
    std::optional<long> holder() const;
    // Hands a command to the instance holding the lock; false when it does not answer.
    bool send(CommandLine::Command command) const;
    // Listens for commands from later starts (only after acquire succeeded): on the session bus
    // when there is one, and on the socket.
    bool listen(std::function<void(CommandLine::Command)> received);

    // Why the runtime folder could not be used, when it could not.
    const std::optional<std::string>& problem() const { return problem_; }

  private:
    class BusObject;
    enum class BusClaim { taken, heldElsewhere, noBus };
    BusClaim claimBusName();
    void releaseBusName();
    bool takeLock();
    void serve();
    bool sendOnBus(CommandLine::Command command) const;

    QString folder_;
    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    QString busName_;
    std::unique_ptr<BusObject> busObject_;
    QLocalServer server_;
    std::function<void(CommandLine::Command)> received_;
    std::vector<CommandLine::Command> pending_;
    std::optional<std::string> problem_;
};

}  // namespace kalbex
