#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "preferences/KeyBinding.h"
#include "preferences/PreferenceValues.h"
#include "preferences/PreferencesStoring.h"

namespace kalbex {

// The user's settings for the whole run: loaded once from the store, written back after every change.
// Main thread only.
class Preferences {
  public:
    inline static const std::string reservedKeysMessage =
        "Space, arrows, and Return are reserved for precision controls.";
    inline static const std::string globalShortcutMessage =
        "The global shortcut needs Ctrl, Alt, Super, or Shift.";

    // Loads the stored document, or the defaults when none is stored or it cannot be read; saves
    // nothing.
    explicit Preferences(PreferencesStoring& store);

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    const PreferenceValues& values() const;
    // A different record notifies `valuesChanged` and then saves; an equal one does nothing.
    void setValues(PreferenceValues values);
    // One observed change of `values` made in place, e.g. update([](auto& v) { v.tolerance = 0.2; }).
    template <typename Change>
    void update(Change&& change) {
        PreferenceValues next = values();
        std::forward<Change>(change)(next);
        setValues(std::move(next));
    }
    Signal<>& valuesChanged() { return valuesChanged_; }

    // The last message for the user about shortcuts.
    const std::optional<std::string>& error() const;
    void setError(std::optional<std::string> error);
    Signal<>& errorChanged() { return errorChanged_; }

    // What the user should know about the stored document (it could not be read, the last save
    // failed); absent when all is well. Notifies only when the text or its presence changes.
    const std::optional<std::string>& storeProblem() const;
    Signal<>& storeProblemChanged() { return storeProblemChanged_; }

    // Called after every save, whether or not the store took the bytes.
    void setOnChange(std::function<void()> onChange);

    // Writes `values` to the store, then calls onChange. True when the store took the bytes.
    bool save();

    SrgbColor color() const;

    // Validates and stores a binding for `action`; on refusal `error` says why and nothing changes.
    bool assign(const KeyBinding& binding, Action action);

  private:
    // Stores and notifies when different; true when it changed anything.
    bool replaceValues(PreferenceValues values);

    PreferencesStoring& store_;
    ThreadAffinity thread_;
    PreferenceValues values_;
    std::optional<std::string> error_;
    std::function<void()> onChange_;
    // A stored document that could not be read, kept until a copy of it is safe beside the store.
    std::optional<std::string> unreadable_;
    // Members of the stored document this version does not know, written back verbatim.
    std::string unknown_;
    std::optional<std::string> storeProblem_;
    Signal<> valuesChanged_;
    Signal<> errorChanged_;
    Signal<> storeProblemChanged_;

    void updateStoreProblem();
};

}  // namespace kalbex
