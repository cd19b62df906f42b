/*
 * Asks the session bus whether desktop accessibility is switched on and, if the caller wants to
 * prompt, switches it on. Both requests are synchronous property calls, so the calling thread
 * waits for each up to its timeout. Failures are reported through diagnose and count as not
 * trusted.
 */
#include "designtool/atspi/AccessibilityBusTrust.h"
#include "core/Diagnostics.h"

#include <gio/gio.h>

#include <cstdio>

namespace kalbex {

namespace {

constexpr const char* busName = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
// The bus launcher starts on the first request; later answers take well under a millisecond.
constexpr int replyTimeout = 1000;  // ms

}  // namespace

bool AccessibilityBusTrust::isProcessTrusted(bool prompt) {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        diagnose(std::string("no session bus to reach the accessibility bus: ") +
                 (error ? error->message : "unknown error"));
        g_clear_error(&error);
        return false;
    }
    // The call takes over the floating argument tuple, so only the reply is released here. A reply
    // of any type other than (v) comes back as an error.
    GVariant* reply = g_dbus_connection_call_sync(
        session, busName, busPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", statusInterface, "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        replyTimeout, nullptr, &error);
    bool enabled = false;
    // Keeps "answered: off" apart from "no answer"; only the former may lead to the Set request
    // below.
    const bool answered = reply != nullptr;
    if (reply) {
        GVariant* value = nullptr;
        // Unpacking a "v" hands out a new reference to the inner value, which needs its own unref
        // besides the reply's.
        g_variant_get(reply, "(v)", &value);
        enabled =
            value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        if (value) {
            g_variant_unref(value);
        }
        g_variant_unref(reply);
    } else {
        diagnose(std::string("the accessibility bus does not answer: ") +
                 (error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    if (!enabled && answered) {
        diagnose(prompt ? "the desktop's accessibility support is off; asking to turn it on"
                        : "the desktop's accessibility support is off");
    }
    // error is still null here, as GLib requires for reuse, because an answered request left it
    // unset.
    if (!enabled && prompt && answered) {
        // Applications turn their trees on as they see the change; this pass measures screen pixels.
        GVariant* set = g_dbus_connection_call_sync(
            session, busName, busPath, "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, replyTimeout, nullptr, &error);
        if (set) {
            g_variant_unref(set);
        } else {
            diagnose(std::string("the accessibility bus refused to turn on: ") +
                     (error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
    }
    g_object_unref(session);
    // Still the state read before any Set, so a call that has just turned support on returns
    // false; a later call reads the new state.
    return enabled;
}

}  // namespace kalbex
