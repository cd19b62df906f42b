/*
 * Runs the foreign-toplevel tracker in a live sway session against windows opened on a second
 * Wayland connection, so that it sees them as another program's. A window maps itself from its
 * configure callback, and the tracker hears of it on the fixture's connection. Nothing orders
 * events between the two connections, so the tests poll until the tracker's answer fits. Focus
 * moves by opening a window, by a swaymsg command or by an overlay that takes the keyboard;
 * remember() has to run before that overlay exists.
 */
#include "platform/wayland/WaylandForeignToplevels.h"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace kalbex {
namespace {

using test::swaymsg;
using test::waitUntil;

constexpr int side = 64;

// The stride is 64 * 4 = 256 bytes, four for an XRGB pixel. One value in all bytes makes a grey
// whatever the channel order. A null from create() is handed on to the caller.
std::unique_ptr<WaylandShmBuffer> grey(WaylandConnection& connection) {
    auto buffer = WaylandShmBuffer::create(connection.shm(), side, side, side * 4, WL_SHM_FORMAT_XRGB8888);
    if (buffer) {
        std::memset(buffer->data(), 0x80, buffer->size());
    }
    return buffer;
}

// Another program's window: an xdg toplevel with an app_id and a title, on a connection of its own
// (the connection dispatches on the Qt loop, as the program's does).
class Window {
  public:
    Window(const std::string& appID, const std::string& title) {
        // libwayland keeps the pointer to a listener, not a copy, so the table has to outlive this
        // constructor. The lambdas capture nothing, which lets them serve as C callbacks; they
        // reach the object through `data`.
        static const wl_registry_listener registryListener = {
            .global =
                [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t) {
                    if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
                        static_cast<Window*>(data)->shell_ = static_cast<xdg_wm_base*>(
                            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
                    }
                },
            .global_remove = [](void*, wl_registry*, std::uint32_t) {},
        };
        registry_ = wl_display_get_registry(connection_.display());
        wl_registry_add_listener(registry_, &registryListener, this);
        connection_.roundtrip();
        // With toplevel_ left null, made() answers false and the destructor skips the window's
        // objects.
        if (!shell_) {
            return;
        }
        static const xdg_wm_base_listener shellListener = {
            .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
        };
        xdg_wm_base_add_listener(shell_, &shellListener, this);
        // Made before the surface, because the configure handler attaches it.
        buffer_ = grey(connection_);
        surface_ = wl_compositor_create_surface(connection_.compositor());
        xdgSurface_ = xdg_wm_base_get_xdg_surface(shell_, surface_);
        static const xdg_surface_listener surfaceListener = {
            .configure =
                [](void* data, xdg_surface* surface, std::uint32_t serial) {
                    // xdg-shell forbids a buffer before the first configure is acknowledged, so
                    // the content is attached here, and this commit maps the window. The toplevel
                    // has no listener: a size proposed by sway is ignored and the buffer stays 64
                    // x 64.
                    auto* self = static_cast<Window*>(data);
                    xdg_surface_ack_configure(surface, serial);
                    wl_surface_attach(self->surface_, self->buffer_->buffer(), 0, 0);
                    wl_surface_damage(self->surface_, 0, 0, side, side);
                    wl_surface_commit(self->surface_);
                },
        };
        xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_set_app_id(toplevel_, appID.c_str());
        setTitle(title);
    }
    ~Window() {
        // xdg-shell wants the toplevel destroyed before its xdg_surface, and that before the
        // wl_surface. toplevel_ is set last of the three, so it answers for them all.
        if (toplevel_) {
            xdg_toplevel_destroy(toplevel_);
            xdg_surface_destroy(xdgSurface_);
            wl_surface_destroy(surface_);
        }
        buffer_.reset();
        if (shell_) {
            xdg_wm_base_destroy(shell_);
        }
        wl_registry_destroy(registry_);
        // Sends the destroy requests and waits for the compositor to handle them. The tracker
        // still learns of the closing later, on its own connection.
        connection_.roundtrip();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Tells that the objects exist, not that the window is mapped yet; frontTitle() waits for
    // that.
    bool made() const { return toplevel_ != nullptr && buffer_ != nullptr; }
    void setTitle(const std::string& title) {
        xdg_toplevel_set_title(toplevel_, title.c_str());
        // In the constructor this is the initial commit without a buffer, which makes the
        // compositor send the first configure. The app_id is set before it, so the window has one
        // when it maps.
        wl_surface_commit(surface_);
        connection_.flush();
    }

  private:
    // Declared first and so destroyed last, after the buffer that was made from it.
    WaylandConnection connection_;
    wl_registry* registry_ = nullptr;
    xdg_wm_base* shell_ = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
};

// A surface of ours that takes the keys, as the overlays of a pass do.
class KeyTakingOverlay {
  public:
    explicit KeyTakingOverlay(WaylandConnection& connection) : buffer_(grey(connection)) {
        surface_ = wl_compositor_create_surface(connection.compositor());
        layer_ = zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), surface_, nullptr,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "kalbex-test");
        zwlr_layer_surface_v1_set_size(layer_, side, side);
        // The value 1 asks for exclusive keyboard focus, which in the overlay layer takes it from
        // the active window once this surface is mapped.
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 1);
        static const zwlr_layer_surface_v1_listener listener = {
            .configure =
                [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                   std::uint32_t) {
                    auto* self = static_cast<KeyTakingOverlay*>(data);
                    zwlr_layer_surface_v1_ack_configure(layer, serial);
                    wl_surface_attach(self->surface_, self->buffer_->buffer(), 0, 0);
                    wl_surface_commit(self->surface_);
                },
            .closed = [](void*, zwlr_layer_surface_v1*) {},
        };
        zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
        // The first commit carries no buffer: the layer shell answers it with a configure, and the
        // handler above then attaches the content.
        wl_surface_commit(surface_);
        connection.flush();
    }
    ~KeyTakingOverlay() {
        zwlr_layer_surface_v1_destroy(layer_);
        wl_surface_destroy(surface_);
    }

  private:
    std::unique_ptr<WaylandShmBuffer> buffer_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
};

// Knows one class name, so the tests can have both a hit and a miss: "org.example.notes" gives
// nullopt.
std::optional<std::string> recognise(const ActiveWindowFacts& facts) {
    return facts.className == "figma-linux" ? std::optional<std::string>("com.figma.Desktop") : std::nullopt;
}

class WaylandForeignToplevelsTest : public ::testing::Test {
  protected:
    // The frontmost window's title once it is `title`; what it last was otherwise.
    std::string frontTitle(const std::string& title) {
        std::string seen = "(none)";
        waitUntil([&] {
            auto app = toplevels.frontmostApplication();
            seen = app ? app->windowTitle : "(none)";
            return seen == title;
        });
        if (seen != title) {
            // On a timeout the listed windows join the text, so the failed comparison prints
            // something like: notes.txt among [org.example.notes "notes.txt" activated].
            seen += " among";
            for (const ListedWindow& w : toplevels.windows()) {
                seen += " [" + w.appID + " \"" + w.title + "\"" + (w.activated ? " activated" : "") + "]";
            }
        }
        return seen;
    }
    // Also false when no window has the title. A wait for !activated() proves a loss of focus only
    // if frontTitle() has seen the window in front before.
    bool activated(const std::string& title) {
        for (const ListedWindow& w : toplevels.windows()) {
            if (w.title == title) {
                return w.activated;
            }
        }
        return false;
    }

    // The tracker is built from the connection, so the connection has to be declared first.
    WaylandConnection connection;
    WaylandForeignToplevels toplevels{connection, recognise, "kalbex-own"};
};

TEST_F(WaylandForeignToplevelsTest, TheFocusedWindowIsFrontmostWithItsAppIDRecognised) {
    ASSERT_TRUE(connection.connected()) << connection.error();
    ASSERT_TRUE(toplevels.available()) << "sway offers wlr foreign-toplevel management";
    // Needs a desktop without windows left by an earlier test, which is one reason for the
    // roundtrip in ~Window().
    EXPECT_EQ(toplevels.frontmostApplication(), std::nullopt) << "an empty desktop";

    Window tool("figma-linux", "Board \u2013 Figma");
    ASSERT_TRUE(tool.made());
    EXPECT_EQ(frontTitle("Board \u2013 Figma"), "Board \u2013 Figma");
    auto front = toplevels.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.figma.Desktop");
    EXPECT_EQ(front->processID, 0) << "the compositor tells no process";
    const std::uint64_t toolWindow = front->window;
    EXPECT_NE(toolWindow, 0u);

    // sway focuses a new window: it is in front now, and not the design tool.
    Window notes("org.example.notes", "notes.txt");
    ASSERT_TRUE(notes.made());
    EXPECT_EQ(frontTitle("notes.txt"), "notes.txt");
    // A program that recognise() does not know still counts as frontmost; it just has no
    // identifier.
    EXPECT_EQ(toplevels.frontmostApplication()->bundleIdentifier, std::nullopt);
    EXPECT_NE(toplevels.frontmostApplication()->window, toolWindow);

    // Focused again, the tool is the same window as before; a new title is told.
    ASSERT_TRUE(swaymsg({"[app_id=\"figma-linux\"]", "focus"}));
    EXPECT_EQ(frontTitle("Board \u2013 Figma"), "Board \u2013 Figma");
    EXPECT_EQ(toplevels.frontmostApplication()->window, toolWindow);
    tool.setTitle("Drafts \u2013 Figma");
    EXPECT_EQ(frontTitle("Drafts \u2013 Figma"), "Drafts \u2013 Figma");
}

TEST_F(WaylandForeignToplevelsTest, WhileOurOverlayHasTheKeysTheWindowInFrontAtThePassStartCounts) {
    ASSERT_TRUE(toplevels.available());
    // Held by pointer so that the window can be closed while the overlay is still up.
    auto tool = std::make_unique<Window>("figma-linux", "Board \u2013 Figma");
    ASSERT_TRUE(tool->made());
    ASSERT_EQ(frontTitle("Board \u2013 Figma"), "Board \u2013 Figma");

    // Has to come while the window is still active, since the overlay below deactivates it.
    toplevels.remember();
    {
        KeyTakingOverlay overlay(connection);
        // Without this wait the next check could pass on the window's ordinary active state and
        // prove nothing about the remembered one.
        ASSERT_TRUE(waitUntil([&] { return !activated("Board \u2013 Figma"); }))
            << "the overlay took the keys from the window";
        auto front = toplevels.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->bundleIdentifier, "com.figma.Desktop");

        // Closed during the pass: nothing is in front.
        tool.reset();
        EXPECT_TRUE(waitUntil([&] { return !toplevels.frontmostApplication(); }));
    }

    // A pass that begins with no window active (an empty workspace) has nothing in front.
    Window other("figma-linux", "Other \u2013 Figma");
    ASSERT_EQ(frontTitle("Other \u2013 Figma"), "Other \u2013 Figma");
    ASSERT_TRUE(swaymsg({"workspace", "2"}));
    // The window stays open on its own workspace and only loses its activation.
    ASSERT_TRUE(waitUntil([&] { return !activated("Other \u2013 Figma"); }));
    // Replaces what the first pass remembered: with nothing active now, the window that is still
    // open must not be reported.
    toplevels.remember();
    EXPECT_EQ(toplevels.frontmostApplication(), std::nullopt);
}

}  // namespace
}  // namespace kalbex
