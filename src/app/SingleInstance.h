#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace kalbex {

// One Kalbex per user and display. The first start holds a lock in the user's runtime folder named
// after the display and listens on a socket beside it; a later start on the same display hands its
// command over and ends. Programs on other displays use other names and never meet.
class SingleInstance : public QObject {
  public:
    // `display` is the X display name ($DISPLAY).
    explicit SingleInstance(const std::string& display);
    ~SingleInstance() override;

    // Takes the lock: true when this is the first instance. Otherwise `holder()` says who has it.
    bool acquire();
    // The process id written by the instance holding the lock, when readable.
    std::optional<long> holder() const;
    // Hands a command to the instance holding the lock; false when it does not answer.
    bool send(CommandLine::Command command) const;
    // Listens for commands from later starts (only after acquire succeeded).
    bool listen(std::function<void(CommandLine::Command)> received);

    // Why the runtime folder could not be used, when it could not.
    const std::optional<std::string>& problem() const { return problem_; }

  private:
    void serve();

    QString folder_;
    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    QLocalServer server_;
    std::function<void(CommandLine::Command)> received_;
    std::optional<std::string> problem_;
};

}  // namespace kalbex
