#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"
#include "measure/Arguments.h"

namespace kalbex::measure {

inline constexpr int inputErrorStatus = 1;
inline constexpr int usageErrorStatus = 2;

// The pixels of an image file, or why there are none (the rest of a one-line message).
using DecodeImage = std::function<std::variant<PixelBuffer, std::string>(const std::string& path)>;

// One result line, without its newline, for the point p of an edges or colour request; p lies
// inside the image.
std::string measurePoint(const Request& request, const PixelBuffer& image, Point p);

// The result line of a bounds request, whose area lies inside the image.
std::string measureArea(const Request& request, const PixelBuffer& image);

// Every point line of `in` measured in order, one result line each on `out`. Stops at the first
// bad line or point outside the image with its message, which names `name` and the line.
std::optional<std::string> measurePoints(const Request& request, const PixelBuffer& image,
                                         std::string_view imageName, std::istream& in, std::string_view name,
                                         std::ostream& out);

// The program: reads the arguments after its name, decodes the image once, writes results to `out`
// and one "kalbex-measure: ..." line to `err` for an error. Returns the exit status: 0, or
// inputErrorStatus, or usageErrorStatus. Standard input is `in`.
int runMeasure(std::span<const std::string_view> args, std::string_view version, const DecodeImage& decode,
               std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kalbex::measure
