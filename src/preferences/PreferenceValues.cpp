/*
 * Converts the settings record to and from its JSON document. Decoding is all or nothing: one
 * missing or mistyped member rejects the whole document, so the caller never sees a half-filled
 * record. Members outside knownMembers take a separate path: unknownMembers extracts them as JSON
 * text, and the two-argument encodePreferences merges that text back in when saving.
 * migrateShortcuts works on a decoded map and is left to the caller, so decoding reports just what
 * was stored.
 */
#include "preferences/PreferenceValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace kalbex {

namespace {

using nlohmann::json;

constexpr std::uint16_t zKey = 6;

// Absent for a missing member, a fraction, a negative number or another JSON type. A number
// written as 2.0 counts as a fraction here, because the parser stores it as floating point.
std::optional<std::uint64_t> unsignedMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        return it->get<std::uint64_t>();
    }
    auto value = it->get<std::int64_t>();
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

// Whole numbers are accepted too, so a tolerance stored as 1 reads as 1.0. On failure `out` keeps
// its previous value.
bool readNumber(const json& object, const char* name, double& out) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number()) {
        return false;
    }
    out = it->get<double>();
    return true;
}

// Takes only JSON true and false; a stored 0 or 1 is refused.
bool readBool(const json& object, const char* name, bool& out) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

std::optional<KeyBinding> readBinding(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto key = unsignedMember(object, "key");
    auto modifiers = unsignedMember(object, "modifiers");
    auto label = object.find("label");
    // The ranges are checked before the casts below, which would otherwise wrap: a key of 65536
    // would become 0, the key of the default area binding. The order also matters, since the
    // optionals and the iterator may be read only after they are known to hold something.
    if (!key || *key > std::numeric_limits<std::uint16_t>::max() || !modifiers ||
        *modifiers > std::numeric_limits<std::uint32_t>::max() || label == object.end() ||
        !label->is_string()) {
        return std::nullopt;
    }
    return KeyBinding{static_cast<std::uint16_t>(*key), static_cast<std::uint32_t>(*modifiers),
                      label->get<std::string>()};
}

}  // namespace

namespace {

// Must list the same names that encodePreferences writes. A name left out here would also be
// collected as unknown and carried along beside our own value.
constexpr std::array<std::string_view, 11> knownMembers = {
    "units", "tolerance", "showCursor", "showLabels",         "showUnits", "autoContrast",
    "red",   "green",     "blue",       "onboardingComplete", "shortcuts",
};

}  // namespace

std::string unknownMembers(std::string_view bytes) {
    // With the last argument false a malformed text gives a discarded value instead of an
    // exception.
    json document = json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return {};
    }
    json unknown = json::object();
    for (auto& [name, value] : document.items()) {
        // Only top-level names are compared. Unfamiliar action names inside "shortcuts" need no
        // such care, because the map keeps any text as a key.
        if (std::find(knownMembers.begin(), knownMembers.end(), name) == knownMembers.end()) {
            unknown[name] = value;
        }
    }
    return unknown.empty() ? std::string() : unknown.dump();
}

std::optional<std::string> encodePreferences(const PreferenceValues& values, std::string_view unknown) {
    std::optional<std::string> encoded = encodePreferences(values);
    if (!encoded || unknown.empty()) {
        return encoded;
    }
    json extra = json::parse(unknown, nullptr, false);
    // An unusable extra text costs only the extra members; the user's own settings are still
    // returned for saving.
    if (extra.is_discarded() || !extra.is_object()) {
        return encoded;
    }
    json document = json::parse(*encoded);
    for (auto& [name, value] : extra.items()) {
        // Ours always win: the unknown set never holds them, but a caller might hand anything.
        if (!document.contains(name)) {
            document[name] = value;
        }
    }
    try {
        return document.dump();
    } catch (const json::exception&) {
        return encoded;
    }
}

std::optional<std::string> encodePreferences(const PreferenceValues& values) {
    for (double number : {values.tolerance, values.red, values.green, values.blue}) {
        // JSON has no NaN or infinity; writing null would make the whole document unreadable.
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
    }
    // Starts as an object rather than null, so that an empty map is written as {};
    // decodePreferences refuses a "shortcuts" member that is not an object.
    json shortcuts = json::object();
    for (const auto& [action, binding] : values.shortcuts) {
        shortcuts[action] = {
            {"key", binding.key}, {"modifiers", binding.modifiers}, {"label", binding.label}};
    }
    json document = {
        {"units", rawValue(values.units)},
        {"tolerance", values.tolerance},
        {"showCursor", values.showCursor},
        {"showLabels", values.showLabels},
        {"showUnits", values.showUnits},
        {"autoContrast", values.autoContrast},
        {"red", values.red},
        {"green", values.green},
        {"blue", values.blue},
        {"onboardingComplete", values.onboardingComplete},
        {"shortcuts", std::move(shortcuts)},
    };
    try {
        return document.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

std::optional<PreferenceValues> decodePreferences(std::string_view bytes) {
    json document = json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    PreferenceValues values;
    auto units = document.find("units");
    if (units == document.end() || !units->is_string()) {
        return std::nullopt;
    }
    auto parsedUnits = pixelUnitsFromRaw(units->get_ref<const std::string&>());
    if (!parsedUnits) {
        return std::nullopt;
    }
    values.units = *parsedUnits;
    // The readers write straight into `values`, which may be partly filled when one of them fails;
    // returning nothing discards it.
    if (!readNumber(document, "tolerance", values.tolerance) || !readNumber(document, "red", values.red) ||
        !readNumber(document, "green", values.green) || !readNumber(document, "blue", values.blue) ||
        !readBool(document, "showCursor", values.showCursor) ||
        !readBool(document, "showLabels", values.showLabels) ||
        !readBool(document, "showUnits", values.showUnits) ||
        !readBool(document, "autoContrast", values.autoContrast) ||
        !readBool(document, "onboardingComplete", values.onboardingComplete)) {
        return std::nullopt;
    }
    auto shortcuts = document.find("shortcuts");
    if (shortcuts == document.end() || !shortcuts->is_object()) {
        return std::nullopt;
    }
    // A new record starts with the default shortcuts. Without clearing them, a default missing
    // from the document would come back, and emplace would keep the default instead of the stored
    // binding.
    values.shortcuts.clear();
    for (const auto& [action, stored] : shortcuts->items()) {
        auto binding = readBinding(stored);
        if (!binding) {
            return std::nullopt;
        }
        values.shortcuts.emplace(action, std::move(*binding));
    }
    return values;
}

void migrateShortcuts(Shortcuts& shortcuts) {
    if (shortcuts.contains(rawValue(Action::zoom))) {
        return;
    }
    for (const auto& [action, binding] : shortcuts) {
        // The whole map is searched, whatever the action is called. Only plain Z blocks the new
        // binding; Ctrl+Z has modifiers and leaves Z free.
        if (binding.key == zKey && binding.modifiers == 0) {
            return;
        }
    }
    shortcuts.emplace(rawValue(Action::zoom), KeyBinding{zKey, 0, "Z"});
}

}  // namespace kalbex
