#pragma once

// The desktop's XSETTINGS (the settings daemon's values that toolkits follow, such as
// "Gtk/EnableAnimations"), decoded from the raw bytes of the _XSETTINGS_SETTINGS property.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kalbex {

// The integer setting `name`; absent when it is missing, is not an integer, or the data is cut
// short or malformed.
std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> data, std::string_view name);

// Whether the desktop asks for reduced motion: animations switched off ("Gtk/EnableAnimations" 0).
// Off when the setting is not there.
bool xsettingsReduceMotion(std::span<const std::uint8_t> data);

}  // namespace kalbex
