#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/Owner.h"
#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "platform/Services.h"
#include "preferences/KeyBinding.h"
#include "preferences/Preferences.h"

namespace kalbex {

// The global shortcut that starts a pass: registered for the binding of the moment, let go while the
// settings record a new combination, and tried again every 30 s while another program holds it.
// What it hands out (the hot key's action, the retry) holds its owner weakly. Main thread only.
class HotKeyRegistration {
  public:
    inline static const std::string unavailableMessage =
        "Global shortcut is unavailable. Choose another combination.";
    static constexpr std::chrono::seconds retryDelay{30};

    struct Parts {
        Owner owner;
        std::shared_ptr<ShortcutRegistering> shortcut;
        std::shared_ptr<Preferences> preferences;
        // What the hot key does.
        std::function<void()> action;
        std::function<void(const std::string&)> diagnostics;
        // A desktop notification; none when unset.
        std::function<void(const std::string&)> notify;
        // Runs work later on the main thread; without it a refused binding is not retried.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule;
    };

    HotKeyRegistration(Parts parts, const Signal<>& registeredChanged)
        : parts_(std::move(parts)), registeredChanged_(registeredChanged) {}

    // Registers the preferences' activation binding unless it is the one registered already. A
    // refusal is told once per binding and sets the preferences' error until a binding is accepted.
    void registerBinding();
    // While the settings record a new combination the shortcut is let go, so that pressing it
    // reaches the recorder instead of starting a pass; resuming registers the binding of the moment.
    void suspend();
    void resume();
    bool suspended() const { return suspended_; }
    const std::optional<KeyBinding>& registered() const { return registered_; }

  private:
    void scheduleRetry();
    void setRegistered(std::optional<KeyBinding> binding);

    ThreadAffinity mainThread_;
    Parts parts_;
    const Signal<>& registeredChanged_;
    std::optional<KeyBinding> registered_;
    // The binding last refused, told once until it changes or is accepted.
    std::optional<KeyBinding> refused_;
    bool retryPending_ = false;
    bool suspended_ = false;
};

}  // namespace kalbex
