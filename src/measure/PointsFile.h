#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <variant>

#include "core/Geometry.h"

namespace kalbex::measure {

// Longest line a points file may have, in bytes: far more than any "X Y" pair needs, and the
// bound on what one line can make the program hold.
inline constexpr std::size_t maxPointsLineLength = 4096;

enum class LineRead { line, end, tooLong };

// The next line of `in` into `line`, without its "\n" or "\r\n". The last line needs no newline.
LineRead readLine(std::istream& in, std::string& line, std::size_t limit = maxPointsLineLength);

// A line that names nothing to measure: blank, or a comment starting with #.
struct Skipped {};
// What is wrong with a line, as the end of a one-line message.
struct BadLine {
    std::string reason;
};
using PointLine = std::variant<Point, Skipped, BadLine>;

// One line of a points file: X and Y, finite decimal numbers, separated by spaces or tabs.
PointLine parsePointLine(std::string_view line);

}  // namespace kalbex::measure
