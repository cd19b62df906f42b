/*
 * Keeps the global shortcut in step with the activation binding in the preferences. First
 * registration, resuming and retrying all go through registerBinding, which reads the binding
 * afresh. The registered binding is both what observers see and the guard against registering
 * twice.
 */
#include "controller/HotKeyRegistration.h"

#include <utility>

#include "controller/Observed.h"

namespace kalbex {

void HotKeyRegistration::setRegistered(std::optional<KeyBinding> binding) {
    assignObserved(registered_, std::move(binding), registeredChanged_);
}

void HotKeyRegistration::registerBinding() {
    mainThread_.check("HotKeyRegistration::registerBinding");
    if (suspended_) {
        return;
    }
    const Shortcuts& shortcuts = parts_.preferences->values().shortcuts;
    auto it = shortcuts.find(rawValue(Action::activate));
    if (it == shortcuts.end()) {
        return;
    }
    const KeyBinding binding = it->second;
    if (registered_ == binding) {
        return;
    }
    // The callback uses a bare this, so it locks the weak owner first: a key press after the owner
    // is gone does nothing, and the lock keeps the owner alive during the action.
    const bool accepted = parts_.shortcut->registerHotKey(binding.key, hotKeyModifiers(binding.modifiers),
                                                          [owner = parts_.owner(), this] {
                                                              if (auto alive = owner.lock()) {
                                                                  parts_.action();
                                                              }
                                                          });
    if (accepted) {
        refused_.reset();
        setRegistered(binding);
        // Only this class's own message is cleared, so an error set by something else stays.
        if (parts_.preferences->error() == unavailableMessage) {
            parts_.preferences->setError(std::nullopt);
        }
        return;
    }
    // Retries of the same refused binding stay silent; a different one is reported anew.
    if (refused_ != binding) {
        refused_ = binding;
        parts_.diagnostics("the global shortcut " + linuxDisplayText(binding) +
                           " could not be registered (another program may hold it); retrying every 30 s");
        if (parts_.notify) {
            parts_.notify(unavailableMessage);
        }
    }
    setRegistered(std::nullopt);
    parts_.preferences->setError(unavailableMessage);
    scheduleRetry();
}

void HotKeyRegistration::suspend() {
    mainThread_.check("HotKeyRegistration::suspend");
    if (suspended_) {
        return;
    }
    // While this is set registerBinding returns early, so a retry that comes due registers nothing
    // and schedules no successor. Resuming starts over.
    suspended_ = true;
    parts_.shortcut->unregister();
    setRegistered(std::nullopt);
}

void HotKeyRegistration::resume() {
    mainThread_.check("HotKeyRegistration::resume");
    if (!suspended_) {
        return;
    }
    suspended_ = false;
    registerBinding();
}

void HotKeyRegistration::scheduleRetry() {
    // At most one retry waits at a time, however many refusals come in.
    if (!parts_.schedule || retryPending_) {
        return;
    }
    retryPending_ = true;
    parts_.schedule(retryDelay, [owner = parts_.owner(), this] {
        if (auto alive = owner.lock()) {
            retryPending_ = false;
            if (!registered_) {
                registerBinding();
            }
        }
    });
}

}  // namespace kalbex
