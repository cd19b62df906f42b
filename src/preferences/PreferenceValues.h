#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Measurement.h"
#include "preferences/KeyBinding.h"

namespace kalbex {

// An sRGB colour with components in [0, 1].
struct SrgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const SrgbColor&, const SrgbColor&) = default;
};

// All user settings; the defaults are what a first run starts with.
struct PreferenceValues {
    PixelUnits units = PixelUnits::logical;
    double tolerance = 0.1;
    bool showCursor = true;
    bool showLabels = true;
    bool showUnits = true;
    bool autoContrast = true;
    double red = 0.99;
    double green = 0.27;
    double blue = 0.3;
    bool onboardingComplete = false;
    Shortcuts shortcuts = defaultShortcuts();

    SrgbColor color() const { return {red, green, blue, 1}; }

    friend bool operator==(const PreferenceValues&, const PreferenceValues&) = default;
};

// The stored JSON document. Absent when the values cannot be written as JSON (a label that is not
// UTF-8, a number that is not finite).
std::optional<std::string> encodePreferences(const PreferenceValues& values);
// The same, carrying along `unknown`: a JSON object of members this version does not know (see
// unknownMembers), kept verbatim so that a newer version finds its settings again.
std::optional<std::string> encodePreferences(const PreferenceValues& values, std::string_view unknown);
// The members of a stored document that are none of ours, as a JSON object; empty when there are
// none or the document is no JSON object.
std::string unknownMembers(std::string_view bytes);

// Strict reading: every key present with its JSON type, or absent. Members it does not know are
// ignored. No migration.
std::optional<PreferenceValues> decodePreferences(std::string_view bytes);

// Gives the zoom tool its plain Z binding when neither a zoom binding exists nor plain Z is taken.
void migrateShortcuts(Shortcuts& shortcuts);

}  // namespace kalbex
