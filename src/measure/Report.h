#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex::measure {

// A measured pixel rectangle as one line of text: "240 × 120 px", and with the display's scale
// also the size in points, "240 × 120 px (120 × 60 pt)", in the program's formatting of measured
// values.
std::string sizeText(const Rect& pixels, std::optional<double> scale);

// The same as one JSON object: left, top, right and bottom (pixel boundaries), width, height,
// unit "px", and with a scale points {width, height}, pixels over the scale.
nlohmann::ordered_json sizeJson(const Rect& pixels, std::optional<double> scale);

// The colour of pixel (x, y), inside the image, as "#rrggbb" whatever the byte order.
std::string colourText(const PixelBuffer& image, int x, int y);

}  // namespace kalbex::measure
