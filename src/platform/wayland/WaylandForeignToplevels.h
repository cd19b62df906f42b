#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ThreadAffinity.h"
#include "platform/FrontmostWindow.h"
#include "platform/Services.h"

struct zwlr_foreign_toplevel_manager_v1;

namespace kalbex {

class WaylandConnection;

// The frontmost application where the compositor lists its windows (wlr foreign-toplevel management:
// sway, Hyprland, river): the activated window, recognised by its app_id and title. The compositor
// tells no process id; the window's title and serial go with the answer instead. Our overlays take the
// keys, which deactivates the window in front, so the window active when the pass began (remember())
// counts while none is. The list is kept up to date by the connection's dispatch on the main thread.
class WaylandForeignToplevels final : public FrontmostApplicationProviding {
  public:
    using Recognition = std::function<std::optional<std::string>(const ActiveWindowFacts&)>;
    // `ownAppID` is the app_id of this program's own windows, which never count.
    WaylandForeignToplevels(WaylandConnection& connection, Recognition recognise, std::string ownAppID);
    ~WaylandForeignToplevels() override;
    WaylandForeignToplevels(const WaylandForeignToplevels&) = delete;
    WaylandForeignToplevels& operator=(const WaylandForeignToplevels&) = delete;

    // Whether the compositor offers the protocol (and has not withdrawn it).
    bool available() const { return manager_ != nullptr; }
    // A pass begins: the window in front now stays the frontmost one while no other is activated.
    void remember();
    std::optional<FrontmostApplication> frontmostApplication() const override;
    // The windows as the compositor last described them, in the order it announced them.
    std::vector<ListedWindow> windows() const;

    struct Toplevel;

  private:
    friend struct ForeignToplevelListeners;
    void toplevelDone(Toplevel& toplevel);
    void toplevelClosed(Toplevel& toplevel);
    void finished();

    WaylandConnection& connection_;
    Recognition recognise_;
    std::string ownAppID_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t activations_ = 0;
    std::optional<std::uint64_t> remembered_;
    ThreadAffinity affinity_;
};

}  // namespace kalbex
