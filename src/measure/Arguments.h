#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/Geometry.h"

namespace kalbex::measure {

enum class Command { edges, bounds, colour };

// The accepted range of --scale and --tolerance.
inline constexpr double minScale = 0.5;
inline constexpr double maxScale = 16;
inline constexpr double minTolerance = 0;
inline constexpr double maxTolerance = 1;

// One measurement asked for on the command line.
struct Request {
    Command command = Command::edges;
    std::string image;
    // The point of edges and colour, in image pixels; unused with pointsFile.
    Point point;
    // The rectangle of bounds, whole image pixels.
    Rect area;
    // "-" reads standard input.
    std::optional<std::string> pointsFile;
    std::optional<double> scale;
    double tolerance = 0;
    bool json = false;

    friend bool operator==(const Request&, const Request&) = default;
};

struct ShowHelp {};
struct ShowVersion {};
// What is wrong with the command line, as the rest of a one-line message.
struct UsageError {
    std::string message;
};

using Arguments = std::variant<Request, ShowHelp, ShowVersion, UsageError>;

// Reads the arguments after the program name. Options may come anywhere after the command, as
// "--name value" or "--name=value"; "--" ends them. A tolerance not given is the preferences' default.
Arguments parseArguments(std::span<const std::string_view> args);

// A finite decimal number filling the whole text, in any locale; absent otherwise.
std::optional<double> parseNumber(std::string_view text);

// The shortest text that reads back as v, for messages ("12", "10.5", "1e+300").
std::string numberText(double v);

// Text from the user as a message shows it on one line: control characters and bytes that are not
// UTF-8 as '?', cut after at most `limit` bytes of whole characters with "..." after.
std::string printable(std::string_view text, std::size_t limit = std::string_view::npos);

std::string helpText();

}  // namespace kalbex::measure
