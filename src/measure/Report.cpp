/*
 * Turns a measured pixel rectangle into text or JSON, and one pixel's colour into hex digits. The
 * public sizeText calls the private overload once for pixels and, with a scale, again for points.
 * The scale is a divisor in both forms, so it must not be zero.
 */
#include "measure/Report.h"

#include <cstdint>

#include "core/MeasuredValue.h"

namespace kalbex::measure {

namespace {

std::string sizeText(double width, double height, std::string_view suffix) {
    return formatMeasurement(width) + " \u00d7 " + formatMeasurement(height) + std::string(suffix);
}

}  // namespace

std::string sizeText(const Rect& pixels, std::optional<double> scale) {
    std::string text = sizeText(pixels.width, pixels.height, pixelSuffix);
    if (scale) {
        text += " (" + sizeText(pixels.width / *scale, pixels.height / *scale, pointSuffix) + ")";
    }
    return text;
}

nlohmann::ordered_json sizeJson(const Rect& pixels, std::optional<double> scale) {
    // Pixel rectangles are whole and inside an image of at most 2^28 pixels.
    auto whole = [](double v) { return static_cast<std::int64_t>(v); };
    // An ordered_json keeps its keys in insertion order, so the order of these assignments is the
    // order of the output.
    nlohmann::ordered_json j;
    j["left"] = whole(pixels.minX());
    j["top"] = whole(pixels.minY());
    j["right"] = whole(pixels.maxX());
    j["bottom"] = whole(pixels.maxY());
    j["width"] = whole(pixels.width);
    j["height"] = whole(pixels.height);
    j["unit"] = "px";
    if (scale) {
        j["points"] = {{"width", pixels.width / *scale}, {"height", pixels.height / *scale}};
    }
    return j;
}

std::string colourText(const PixelBuffer& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    // Red and blue trade places in a blue-first buffer; green is the middle byte either way.
    const std::uint8_t rgb[3] = {image.blueFirst() ? p[2] : p[0], p[1], image.blueFirst() ? p[0] : p[2]};
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (std::uint8_t c : rgb) {
        // The high four bits come first, so 10 becomes "0a".
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

}  // namespace kalbex::measure
