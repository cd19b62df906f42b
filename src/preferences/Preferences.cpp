/*
 * Holds the live settings between the store and the rest of the program. Changes pass through
 * replaceValues, which updates the record and notifies listeners, and then through save, which
 * encodes the record, writes it and calls onChange. A stored document that could not be decoded is
 * held in unreadable_ and blocks writing until the store has kept a copy. The public methods
 * defined here check the calling thread, as the state has no lock.
 */
#include "preferences/Preferences.h"

#include <array>
#include <utility>

#include "core/Keys.h"

namespace kalbex {

namespace {

// These keys drive the precision controls during a pass.
constexpr std::array<std::uint16_t, 6> reservedKeys = {
    key::leftArrow, key::rightArrow, key::downArrow, key::upArrow, key::space, key::returnKey,
};

}  // namespace

Preferences::Preferences(PreferencesStoring& store) : store_(store) {
    std::optional<std::string> bytes = store_.load();
    if (bytes) {
        if (auto decoded = decodePreferences(*bytes)) {
            values_ = std::move(*decoded);
            unknown_ = unknownMembers(*bytes);
        } else if (!bytes->empty()) {
            // Empty bytes hold nothing worth keeping, so they count as no document and do not hold
            // up later saves.
            unreadable_ = std::move(bytes);
        }
    }
    migrateShortcuts(values_.shortcuts);
    // Asked after load, so that a problem met while loading is included. No signal is sent, since
    // nobody can be connected yet.
    storeProblem_ = store_.problem();
}

const std::optional<std::string>& Preferences::storeProblem() const {
    thread_.check("Preferences::storeProblem");
    return storeProblem_;
}

void Preferences::updateStoreProblem() {
    std::optional<std::string> problem = store_.problem();
    if (problem != storeProblem_) {
        storeProblem_ = std::move(problem);
        storeProblemChanged_.emit();
    }
}

const PreferenceValues& Preferences::values() const {
    thread_.check("Preferences::values");
    return values_;
}

void Preferences::setValues(PreferenceValues values) {
    thread_.check("Preferences::setValues");
    // Listeners run before the save, so a change one of them makes to the values is part of what
    // gets written.
    if (replaceValues(std::move(values))) {
        save();
    }
}

bool Preferences::replaceValues(PreferenceValues values) {
    if (values == values_) {
        return false;
    }
    // Assigned before the signal, so listeners that call values() see the new record.
    values_ = std::move(values);
    valuesChanged_.emit();
    return true;
}

const std::optional<std::string>& Preferences::error() const {
    thread_.check("Preferences::error");
    return error_;
}

void Preferences::setError(std::optional<std::string> error) {
    thread_.check("Preferences::setError");
    if (error == error_) {
        return;
    }
    error_ = std::move(error);
    errorChanged_.emit();
}

void Preferences::setOnChange(std::function<void()> onChange) {
    thread_.check("Preferences::setOnChange");
    onChange_ = std::move(onChange);
}

bool Preferences::save() {
    thread_.check("Preferences::save");
    bool stored = false;
    if (std::optional<std::string> bytes = encodePreferences(values_, unknown_)) {
        // Never replace a document we could not read before a copy of it is kept: it may hold the
        // user's shortcuts and colours from another version.
        if (unreadable_ && store_.preserveUnreadable(*unreadable_)) {
            unreadable_.reset();
        }
        // While no copy could be kept the write is skipped and save returns false; the next save
        // tries to keep the copy again.
        if (!unreadable_) {
            stored = store_.save(*bytes);
        }
        updateStoreProblem();
    }
    // Copy first: the callback may replace itself.
    if (auto onChange = onChange_) {
        onChange();
    }
    return stored;
}

SrgbColor Preferences::color() const {
    thread_.check("Preferences::color");
    return values_.color();
}

bool Preferences::assign(const KeyBinding& binding, Action action) {
    thread_.check("Preferences::assign");
    // Refused with any modifiers: Shift+Space is turned down just like Space.
    for (std::uint16_t reserved : reservedKeys) {
        if (binding.key == reserved) {
            setError(reservedKeysMessage);
            return false;
        }
    }
    for (Action other : allActions) {
        // An action does not conflict with itself, so assigning its present binding again
        // succeeds.
        if (other == action) {
            continue;
        }
        auto it = values_.shortcuts.find(rawValue(other));
        // The label plays no part in a conflict. With the defaults, giving zoom key 8 with Ctrl
        // yields "Already assigned to Copy."
        if (it != values_.shortcuts.end() && it->second.key == binding.key &&
            it->second.modifiers == binding.modifiers) {
            setError("Already assigned to " + std::string(title(other)) + ".");
            return false;
        }
    }
    if (action == Action::activate && hotKeyModifiers(binding.modifiers) == 0) {
        setError(globalShortcutMessage);
        return false;
    }
    // Clears the message of an earlier refusal now that all checks have passed.
    setError(std::nullopt);
    PreferenceValues next = values_;
    next.shortcuts[std::string(rawValue(action))] = binding;
    replaceValues(std::move(next));
    // Saved even when the binding was already there, so the store holds it afterwards.
    save();
    return true;
}

}  // namespace kalbex
