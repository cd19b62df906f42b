/*
 * Runs the whole program behind streams and a decoder handed in by the caller: it parses the
 * arguments, opens the points file, decodes the image, measures and returns the exit status.
 * Results go to `out` and errors to `err`, so the results can be piped on their own. runMeasure
 * picks one of three paths: a list of points, one rectangle or one point. It or measurePoints
 * checks the position against the image before measurePoint or measureArea runs.
 */
#include "measure/Program.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/ContentBounds.h"
#include "core/EdgeScan.h"
#include "core/MeasuredValue.h"
#include "measure/PointsFile.h"
#include "measure/Report.h"

namespace kalbex::measure {

namespace {

constexpr std::string_view programName = "kalbex-measure";
constexpr std::string_view standardInputName = "standard input";

// The far edges are outside: in an image 100 pixels wide, x = 99.9 lies in the last pixel and x =
// 100 in none. measurePoint does not check this itself, so its callers must.
bool inside(const PixelBuffer& image, Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < image.width() && p.y < image.height();
}

std::string imageSize(const PixelBuffer& image) {
    return formatMeasurement(image.width()) + " \u00d7 " + formatMeasurement(image.height()) +
           std::string(pixelSuffix);
}

std::string pointText(Point p) {
    return "(" + numberText(p.x) + ", " + numberText(p.y) + ")";
}

void report(std::ostream& err, std::string_view message) {
    err << programName << ": " << message << '\n';
}

}  // namespace

std::string measurePoint(const Request& request, const PixelBuffer& image, Point p) {
    if (request.command == Command::colour) {
        // The cast drops the fraction, which for a point inside the image gives the pixel
        // containing it: 12.7 becomes 12.
        std::string colour = colourText(image, static_cast<int>(p.x), static_cast<int>(p.y));
        return request.json ? nlohmann::ordered_json{{"colour", colour}}.dump() : colour;
    }
    // The scan takes a missing scale as 1, but the report gets the optional itself and can so
    // leave out the size in points.
    const Rect r = scanEdges(image, p.x, p.y, request.tolerance, request.scale.value_or(1));
    return request.json ? sizeJson(r, request.scale).dump() : sizeText(r, request.scale);
}

std::string measureArea(const Request& request, const PixelBuffer& image) {
    // Without content the area tool keeps the rectangle as drawn.
    const std::optional<Rect> found = contentBounds(image, request.area, request.tolerance);
    const Rect r = found.value_or(request.area);
    if (request.json) {
        nlohmann::ordered_json j = sizeJson(r, request.scale);
        // Taken from `found` and not from comparing rectangles, since content may fill the
        // requested area exactly.
        j["content"] = found.has_value();
        return j.dump();
    }
    std::string text = sizeText(r, request.scale);
    if (!found) {
        text += ", no content: the rectangle as drawn";
    }
    return text;
}

// Returns the message for the first line that stops the run, or nothing when the input was read to
// its end. The caller prints it.
std::optional<std::string> measurePoints(const Request& request, const PixelBuffer& image,
                                         std::string_view imageName, std::istream& in, std::string_view name,
                                         std::ostream& out) {
    std::string line;
    // Skipped lines count too, so the number in a message is the one an editor shows.
    for (long long number = 1;; ++number) {
        auto at = [&](std::string_view message) {
            return printable(name) + ":" + std::to_string(number) + ": " + std::string(message);
        };
        LineRead read = readLine(in, line);
        if (read == LineRead::end) {
            break;
        }
        if (read == LineRead::tooLong) {
            return at("line longer than " + std::to_string(maxPointsLineLength) + " bytes");
        }
        PointLine parsed = parsePointLine(line);
        if (const auto* bad = std::get_if<BadLine>(&parsed)) {
            return at(bad->reason);
        }
        const auto* p = std::get_if<Point>(&parsed);
        if (!p) {
            continue;
        }
        if (!inside(image, *p)) {
            return at("point " + pointText(*p) + " is outside " + printable(imageName) + " (" +
                      imageSize(image) + ")");
        }
        // Written at once instead of collected, so the results before a bad line are kept and
        // memory does not grow with the file.
        out << measurePoint(request, image, *p) << '\n';
    }
    if (in.bad()) {
        return printable(name) + ": read error";
    }
    return std::nullopt;
}

int runMeasure(std::span<const std::string_view> args, std::string_view version, const DecodeImage& decode,
               std::istream& in, std::ostream& out, std::ostream& err) {
    const Arguments parsed = parseArguments(args);
    if (std::holds_alternative<ShowHelp>(parsed)) {
        out << helpText();
        // Output may sit in a buffer until now; flushing here lets a failed write, say on a full
        // disk, reach the exit status.
        return out.flush() ? 0 : inputErrorStatus;
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        out << programName << ' ' << version << '\n';
        return out.flush() ? 0 : inputErrorStatus;
    }
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        report(err, usage->message + " (see " + std::string(programName) + " --help)");
        return usageErrorStatus;
    }
    const Request& request = std::get<Request>(parsed);

    // The points file opens before the image decodes, so a wrong name costs no decoding.
    std::ifstream file;
    // Stays null without --points, and that is what selects the path after decoding. It may point
    // to `file`, which is therefore declared at function level.
    std::istream* points = nullptr;
    std::string pointsName;
    if (request.pointsFile) {
        if (*request.pointsFile == "-") {
            points = &in;
            pointsName = standardInputName;
        } else {
            pointsName = *request.pointsFile;
            std::error_code ec;
            // On Linux a directory can be opened for reading and fails only when read, so it is
            // caught here. With `ec` the call does not throw, and a missing file gives false and
            // is reported by the open below.
            if (std::filesystem::is_directory(pointsName, ec)) {
                report(err, printable(pointsName) + ": is a directory");
                return inputErrorStatus;
            }
            // Cleared so that an error left over from an earlier call is not given as the reason;
            // if opening sets none, the message goes without one.
            errno = 0;
            file.open(pointsName, std::ios::binary);
            if (!file) {
                report(err, printable(pointsName) + ": cannot open" +
                                (errno ? std::string(": ") + std::strerror(errno) : std::string()));
                return inputErrorStatus;
            }
            points = &file;
        }
    }

    auto decoded = decode(request.image);
    // The decoder answers with either an image or the reason there is none.
    if (const auto* reason = std::get_if<std::string>(&decoded)) {
        report(err, printable(request.image) + ": " + *reason);
        return inputErrorStatus;
    }
    const PixelBuffer& image = std::get<PixelBuffer>(decoded);

    int status = 0;
    if (points) {
        if (auto message = measurePoints(request, image, request.image, *points, pointsName, out)) {
            report(err, *message);
            // Does not return yet: the results already written still have to be flushed below.
            status = inputErrorStatus;
        }
    } else if (request.command == Command::bounds) {
        const Rect& a = request.area;
        // The right and bottom edges are one past the last pixel, so they may equal the size: X 90
        // with W 10 fits an image 100 pixels wide.
        if (!(a.minX() >= 0 && a.minY() >= 0 && a.maxX() <= image.width() && a.maxY() <= image.height())) {
            report(err, printable(request.image) + ": rectangle " + numberText(a.width) + " \u00d7 " +
                            numberText(a.height) + " px at " + pointText(a.origin()) +
                            " reaches outside the image (" + imageSize(image) + ")");
            return inputErrorStatus;
        }
        out << measureArea(request, image) << '\n';
    } else {
        if (!inside(image, request.point)) {
            report(err, printable(request.image) + ": point " + pointText(request.point) +
                            " is outside the image (" + imageSize(image) + ")");
            return inputErrorStatus;
        }
        out << measurePoint(request, image, request.point) << '\n';
    }
    // Checked before success is reported, because a write that failed earlier also leaves the
    // stream in a failed state.
    if (!out.flush()) {
        report(err, "standard output: write error");
        return inputErrorStatus;
    }
    return status;
}

}  // namespace kalbex::measure
