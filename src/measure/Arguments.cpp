/*
 * Turns the words of the command line into one checked Request, or into a help, version or
 * usage-error result, without touching any file. parseArguments first sorts the words into
 * positionals and option values, then checks them against the command, so options are judged only
 * once the command is known. It reads numbers with parseNumber and shows them in messages with
 * numberText, and helpText fills its ranges from the same constants that the checks use. The
 * number and text helpers also serve the points file and the program's own messages.
 */
#include "measure/Arguments.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "measure/ImageFile.h"
#include "preferences/PreferenceValues.h"

namespace kalbex::measure {

namespace {

// "-5" and "-.5" are numbers and "-" names standard input; anything else starting with '-' is an
// option.
bool isOption(std::string_view a) {
    // The size test lets the empty argument and a lone "-" through as positionals, and makes
    // reading a[1] below valid.
    if (a.size() < 2 || a[0] != '-') {
        return false;
    }
    return !((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

// The cap of 40 bytes keeps a message to one readable line however long the argument is.
std::string quoted(std::string_view text) {
    return "'" + printable(text, 40) + "'";
}

// The value stays absent until the option is seen. An empty value, as in "--scale=", is therefore
// still present, and a second "--scale" after it counts as a duplicate.
struct ValueOption {
    std::string_view name;
    std::optional<std::string_view> value;
};

}  // namespace

// from_chars ignores the locale, skips no leading spaces and takes no leading "+". It stops at the
// first character that does not fit, so "12px" is caught by ptr != end; "1e999" comes back as a
// range error, and "inf" and "nan", which it does parse, are refused by isfinite.
std::optional<double> parseNumber(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// Works through the text one character at a time, and each turn either returns or moves i on by at
// least one byte, so malformed input cannot stall it.
std::string printable(std::string_view text, std::size_t limit) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length of the character: 0xC3 >> 5 is 6, so two
        // bytes. A continuation byte such as 0x80 cannot start a character and gets 0, which marks
        // it invalid.
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        // The length is compared with what is left of the text before the loop reads ahead; a
        // character cut off at the end is invalid, not read past.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        // Only the offending byte is given up, so reading resumes right after it: the byte 0xC3
        // followed by "A" is shown as "?A".
        if (!valid) {
            length = 1;
        }
        // Whatever is appended below takes exactly `length` bytes, so this test is exact. With a
        // limit of 40 and 39 bytes shown, a two-byte character does not fit and the text ends
        // there with "..."; a text of exactly 40 bytes is not cut.
        if (shown.size() + length > limit) {
            return shown + "...";
        }
        if (!valid || c < 0x20 || c == 0x7F) {
            shown.push_back('?');
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

// The shortest form of a double takes at most 24 characters, so the buffer cannot run out and the
// error code needs no check. to_chars writes no terminating zero; result.ptr marks the end.
std::string numberText(double v) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

Arguments parseArguments(std::span<const std::string_view> args) {
    // Help and version are looked for before anything is checked, so "edges --bogus --help" shows
    // the help instead of an error. The first of them wins, and words after "--" are not
    // considered.
    for (std::string_view a : args) {
        if (a == "--") {
            break;
        }
        if (a == "--help" || a == "-h") {
            return ShowHelp{};
        }
        if (a == "--version") {
            return ShowVersion{};
        }
    }

    std::vector<std::string_view> positional;
    ValueOption scale{"--scale", {}};
    ValueOption tolerance{"--tolerance", {}};
    ValueOption points{"--points", {}};
    bool json = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !isOption(a)) {
            positional.push_back(a);
            continue;
        }
        // Without a "=" find returns npos and the name is the whole argument; a shorter name
        // therefore means a value is attached. "--scale=2" splits into "--scale" and "2".
        std::string_view name = a.substr(0, a.find('='));
        std::optional<std::string_view> inlineValue;
        if (name.size() < a.size()) {
            inlineValue = a.substr(name.size() + 1);
        }
        if (name == "--json") {
            if (inlineValue) {
                return UsageError{"--json takes no value"};
            }
            if (json) {
                return UsageError{"--json given twice"};
            }
            json = true;
            continue;
        }
        ValueOption* option = nullptr;
        // Names must match in full: "--tol" is an unknown option, not short for "--tolerance".
        for (ValueOption* o : {&scale, &tolerance, &points}) {
            if (name == o->name) {
                option = o;
            }
        }
        if (!option) {
            return UsageError{"unknown option " + std::string(name)};
        }
        if (option->value) {
            return UsageError{std::string(name) + " given twice"};
        }
        if (inlineValue) {
            // The next word is taken as the value whatever it looks like, so "--points -" and
            // "--tolerance -1" both get here; the range check further down refuses the -1. The ++i
            // keeps the loop from reading the value again as a positional.
            option->value = inlineValue;
        } else if (i + 1 < args.size()) {
            option->value = args[++i];
        } else {
            return UsageError{std::string(name) + " needs a value"};
        }
    }

    if (positional.empty()) {
        return UsageError{"missing command: edges, bounds or colour"};
    }
    const std::string_view commandName = positional[0];
    // Holds the command as it was typed, "colour" or "color". Messages use it only after the chain
    // below has accepted the word; an unknown command goes through quoted instead.
    const std::string prefix = std::string(commandName) + ": ";
    Request request;
    if (commandName == "edges") {
        request.command = Command::edges;
    } else if (commandName == "bounds") {
        request.command = Command::bounds;
    } else if (commandName == "colour" || commandName == "color") {
        request.command = Command::colour;
    } else {
        return UsageError{"unknown command " + quoted(commandName) + ": edges, bounds or colour"};
    }
    const bool isBounds = request.command == Command::bounds;
    const bool isColour = request.command == Command::colour;
    // An option that would have no effect is refused, so that nobody believes it changed the
    // result.
    if (isColour && (scale.value || tolerance.value)) {
        return UsageError{prefix + (scale.value ? "--scale" : "--tolerance") + " does not apply to colours"};
    }
    if (isBounds && points.value) {
        return UsageError{prefix + "--points does not apply to bounds"};
    }

    // The count includes the command and the image: 2 + 4 for bounds, 2 + 2 for a point, and just
    // 2 when the points come from a file.
    const std::size_t wanted = isBounds ? 6 : points.value ? 2 : 4;
    if (positional.size() < wanted) {
        return UsageError{prefix + (isBounds ? "expected IMAGE X Y W H"
                                             : "expected IMAGE X Y, or IMAGE with --points FILE")};
    }
    if (positional.size() > wanted) {
        // With --points only two words are wanted, so a third or fourth is taken for an X or Y
        // given as well. From five words on, the message names the first one too many.
        if (points.value && positional.size() <= 4) {
            return UsageError{prefix + "X Y and --points both given"};
        }
        return UsageError{prefix + "unexpected argument " + quoted(positional[wanted])};
    }
    request.image = std::string(positional[1]);

    const char* names[] = {"X", "Y", "W", "H"};
    double values[4] = {};
    // Runs four times for bounds, twice for a point and not at all with --points, where the values
    // stay 0.
    for (std::size_t k = 0; k + 2 < wanted; ++k) {
        std::string_view text = positional[k + 2];
        auto v = parseNumber(text);
        if (!v) {
            return UsageError{prefix + names[k] + " must be a finite number, not " + quoted(text)};
        }
        // The order of the checks picks the message: a W of 0.5 is reported as not whole, a W of 0
        // as too small. A negative X or Y passes, since only runMeasure knows the image to compare
        // the rectangle with.
        if (isBounds && std::trunc(*v) != *v) {
            return UsageError{prefix + names[k] + " must be a whole number of pixels, not " + quoted(text)};
        }
        if (isBounds && k >= 2 && *v < 1) {
            return UsageError{prefix + names[k] + " must be at least 1, not " + quoted(text)};
        }
        values[k] = *v;
    }
    request.point = {values[0], values[1]};
    if (isBounds) {
        request.area = Rect(values[0], values[1], values[2], values[3]);
    }

    if (points.value) {
        // Reached by "--points=" or an empty word as the value, which would otherwise be used as a
        // file name.
        if (points.value->empty()) {
            return UsageError{"--points needs a file name, or - for standard input"};
        }
        request.pointsFile = std::string(*points.value);
    }
    if (scale.value) {
        // The test of v comes first because the comparisons read it. Both ends of the range are
        // accepted.
        auto v = parseNumber(*scale.value);
        if (!v || *v < minScale || *v > maxScale) {
            return UsageError{"--scale must be from " + numberText(minScale) + " to " + numberText(maxScale) +
                              ", not " + quoted(*scale.value)};
        }
        // Left absent when the option is missing, which the reports need in order to tell "no
        // scale" from "--scale 1".
        request.scale = v;
    }
    // Replaces the 0 that Request starts with, so a caller always gets a usable tolerance.
    request.tolerance = PreferenceValues{}.tolerance;
    if (tolerance.value) {
        auto v = parseNumber(*tolerance.value);
        if (!v || *v < minTolerance || *v > maxTolerance) {
            return UsageError{"--tolerance must be from " + numberText(minTolerance) + " to " +
                              numberText(maxTolerance) + ", not " + quoted(*tolerance.value)};
        }
        request.tolerance = *v;
    }
    request.json = json;
    return request;
}

// The text carries placeholders such as {minScale}, which the table after it replaces with the
// current values. A new placeholder needs an entry there, or it is printed as it stands. The
// braces of the JSON examples survive because only complete keys match. A closing parenthesis
// directly followed by a double quote would end the raw string early.
std::string helpText() {
    std::string text = R"(Usage: kalbex-measure edges IMAGE X Y [--scale S] [--tolerance T] [--json]
       kalbex-measure edges IMAGE --points FILE [--scale S] [--tolerance T] [--json]
       kalbex-measure bounds IMAGE X Y W H [--scale S] [--tolerance T] [--json]
       kalbex-measure colour IMAGE X Y [--json]
       kalbex-measure colour IMAGE --points FILE [--json]

Kalbex's measurements on an image file, such as a screenshot a test suite took.
No display is needed.

Commands:
  edges   the colour edges around the pixel containing (X, Y): the rectangle the
          distance tool measures there
  bounds  the content bounds inside the W × H pixel rectangle whose top-left pixel
          is (X, Y), as the area tool keeps them; when the rectangle holds no
          content, the rectangle itself, which the area tool then keeps as drawn,
          marked "no content"
  colour  the colour of the pixel containing (X, Y) as #rrggbb (or: color)

Coordinates are image pixels from the top-left corner, y down. X and Y of edges
and colour may have fractions; the X, Y, W and H of bounds are whole pixels, and
its rectangle lies inside the image.

Options:
  --scale S      measure as on a display of backing scale S, {minScale} to {maxScale} (the
                 scan reaches further on larger scales), and give the size in
                 points too; without it: scale 1, pixels only
  --tolerance T  colour tolerance, {minTolerance} to {maxTolerance}; default {tolerance}, Kalbex's default
                 (saved preferences are not read)
  --points FILE  measure the point of every "X Y" line of FILE (- reads standard
                 input), decoding the image once; blank lines and lines starting
                 with # are skipped. One result a line, in input order; a bad
                 line stops the run there, after the results before it
  --json         one JSON object a line
  -h, --help     show this text
  --version      show the version

Output:
  edges, bounds  240 × 120 px
                 240 × 120 px (120 × 60 pt)                     with --scale 2
                 240 × 120 px, no content: the rectangle as drawn       bounds
  colour         #3d7be0
  --json         {"left":10,"top":20,"right":250,"bottom":140,"width":240,
                 "height":120,"unit":"px"}: right and bottom are one past the
                 last pixel; with --scale also "points":{"width":120.0,
                 "height":60.0} (pixels over S, not rounded); bounds also
                 "content":true or false; colour: {"colour":"#3d7be0"}

Images: {formats} (the first frame), at most {side} × {side} pixels
({pixels} pixels in any shape); alpha is ignored. A file that ends before
its image does is refused.

Exit status: 0 measured; 1 an input error (an unreadable, truncated or too large
image, a point outside the image, a bad points line); 2 a usage error.
)";
    const std::pair<std::string_view, std::string> values[] = {
        {"{minScale}", numberText(minScale)},
        {"{maxScale}", numberText(maxScale)},
        {"{minTolerance}", numberText(minTolerance)},
        {"{maxTolerance}", numberText(maxTolerance)},
        {"{tolerance}", numberText(PreferenceValues{}.tolerance)},
        {"{formats}", std::string(acceptedFormatsText)},
        {"{side}", std::to_string(maxImageSide)},
        {"{pixels}", std::to_string(maxImagePixels)},
    };
    for (const auto& [key, value] : values) {
        // The search goes on behind the inserted value, so a value that contained its own key
        // could not loop for ever.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

}  // namespace kalbex::measure
