/*
 * Checks how a command line turns into a Request, a usage error, or a call for help or the
 * version. One table pairs accepted argument lists with the whole Request they must give, and
 * another pairs refused lists with the exact message. The other tests take number reading,
 * printable text and the help text on their own. Image and points file names appear here as plain
 * strings, so no such files are needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "measure/Arguments.h"
#include "preferences/PreferenceValues.h"

using namespace kalbex;
using namespace kalbex::measure;

namespace {

// The vector parameter lets a test write its arguments as a braced list. The views point into
// string literals, which outlive the call and its result.
Arguments parse(std::vector<std::string_view> args) {
    return parseArguments(args);
}

// Read from a default PreferenceValues instead of being written as a number, so the expected
// values follow the preference when it changes.
const double defaultTolerance = PreferenceValues{}.tolerance;

// Gives the Request for a command line without options. A case then overwrites the fields its
// arguments set; since whole Requests are compared, the fields it leaves alone must have their
// defaults in the parsed result too.
Request request(Command command, std::string image) {
    Request r;
    r.command = command;
    r.image = std::move(image);
    r.tolerance = defaultTolerance;
    return r;
}

struct Accepted {
    std::vector<std::string_view> args;
    Request expected;
};

std::vector<Accepted> acceptedCases() {
    std::vector<Accepted> cases;
    {
        Request r = request(Command::edges, "a.png");
        r.point = {10.5, 20};
        cases.push_back({{"edges", "a.png", "10.5", "20"}, r});
    }
    {
        // Options anywhere after the command, both spellings.
        Request r = request(Command::edges, "a.png");
        r.point = {1, 2};
        r.scale = 2;
        r.tolerance = 0.25;
        r.json = true;
        cases.push_back({{"edges", "--json", "a.png", "--scale=2", "1", "2", "--tolerance", "0.25"}, r});
    }
    {
        Request r = request(Command::bounds, "shot.png");
        r.point = {1, 2};
        // For bounds, X and Y are kept twice: 1 and 2 land in point as well as in the area, so the
        // expected Request must set both.
        r.area = Rect(1, 2, 30, 40);
        r.scale = 1.5;
        cases.push_back({{"bounds", "shot.png", "1", "2", "30", "40", "--scale", "1.5"}, r});
    }
    {
        Request r = request(Command::colour, "a.png");
        r.pointsFile = "-";
        // The spelling "color" gives the same command as "colour". The lone "-" after --points is
        // its value and is not taken for an option.
        cases.push_back({{"color", "a.png", "--points", "-"}, r});
    }
    {
        // Negative numbers are arguments, not options; after "--" everything is.
        Request r = request(Command::edges, "-x.png");
        r.point = {-5, -0.5};
        // Without the "--" an image name that starts with a dash would look like an option. The
        // text "-.5" shows that a number needs no digit before its point.
        cases.push_back({{"edges", "--", "-x.png", "-5", "-.5"}, r});
    }
    {
        Request r = request(Command::edges, "a.png");
        r.point = {0, 0};
        // Both limits are inclusive: 0 is the lowest tolerance and 16 the highest scale.
        r.tolerance = 0;
        r.scale = 16;
        cases.push_back({{"edges", "a.png", "0", "0", "--tolerance=0", "--scale=16"}, r});
    }
    return cases;
}

TEST(MeasureArguments, AcceptedCommandLines) {
    for (const auto& c : acceptedCases()) {
        Arguments parsed = parse(c.args);
        const auto* r = std::get_if<Request>(&parsed);
        // The assertion must come before r is dereferenced, because get_if gives null for the
        // other alternatives. Its message reads two arguments, so a case in this table needs at
        // least two.
        ASSERT_NE(r, nullptr) << c.args[0] << " " << c.args[1] << ": "
                              << (std::holds_alternative<UsageError>(parsed)
                                      ? std::get<UsageError>(parsed).message
                                      : "help or version");
        EXPECT_EQ(*r, c.expected) << c.args.size() << " arguments starting " << c.args[0];
    }
}

TEST(MeasureArguments, HelpAndVersionWinAnywhereBeforeDoubleDash) {
    // Help wins although an unknown option stands before it, so an error found earlier in the list
    // must not end the search. After "--" the text "--help" is an ordinary argument, which leaves
    // edges with too few of them.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"edges", "--bogus", "-h"})));
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"colour", "x", "--version"})));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"edges", "--", "--help"})));
}

// The message is compared in full, so a change of wording in the parser has to be made here as
// well.
struct Refused {
    std::vector<std::string_view> args;
    std::string message;
};

TEST(MeasureArguments, UsageErrorsSayWhatIsWrong) {
    // The empty list stands for a program started without arguments. The newline in "1\n2" comes
    // back as '?', which keeps the message on one line. For --scale and --tolerance a bad number
    // gets the range message, so "nan" is reported there as out of range, while a coordinate is
    // reported as not finite.
    const std::vector<Refused> cases = {
        {{}, "missing command: edges, bounds or colour"},
        {{"size", "a.png"}, "unknown command 'size': edges, bounds or colour"},
        {{"edges"}, "edges: expected IMAGE X Y, or IMAGE with --points FILE"},
        {{"edges", "a.png", "1"}, "edges: expected IMAGE X Y, or IMAGE with --points FILE"},
        {{"edges", "a.png", "1", "2", "3"}, "edges: unexpected argument '3'"},
        {{"bounds", "a.png", "1", "2", "3"}, "bounds: expected IMAGE X Y W H"},
        {{"edges", "a.png", "1", "2", "--points", "p.txt"}, "edges: X Y and --points both given"},
        {{"colour", "a.png", "x", "2"}, "colour: X must be a finite number, not 'x'"},
        {{"edges", "a.png", "1", "nan"}, "edges: Y must be a finite number, not 'nan'"},
        {{"edges", "a.png", "inf", "1"}, "edges: X must be a finite number, not 'inf'"},
        {{"edges", "a.png", "1e999", "1"}, "edges: X must be a finite number, not '1e999'"},
        {{"edges", "a.png", "0x10", "1"}, "edges: X must be a finite number, not '0x10'"},
        {{"edges", "a.png", "1\n2", "1"}, "edges: X must be a finite number, not '1?2'"},
        {{"bounds", "a.png", "1.5", "2", "3", "4"}, "bounds: X must be a whole number of pixels, not '1.5'"},
        {{"bounds", "a.png", "1", "2", "0", "4"}, "bounds: W must be at least 1, not '0'"},
        {{"bounds", "a.png", "1", "2", "3", "-4"}, "bounds: H must be at least 1, not '-4'"},
        {{"bounds", "a.png", "--points", "p.txt"}, "bounds: --points does not apply to bounds"},
        {{"colour", "a.png", "1", "2", "--scale", "2"}, "colour: --scale does not apply to colours"},
        {{"colour", "a.png", "1", "2", "--tolerance", "0.2"},
         "colour: --tolerance does not apply to colours"},
        {{"edges", "a.png", "1", "2", "--scale", "0"}, "--scale must be from 0.5 to 16, not '0'"},
        {{"edges", "a.png", "1", "2", "--scale=17"}, "--scale must be from 0.5 to 16, not '17'"},
        {{"edges", "a.png", "1", "2", "--scale", "nan"}, "--scale must be from 0.5 to 16, not 'nan'"},
        {{"edges", "a.png", "1", "2", "--scale", "1e308"}, "--scale must be from 0.5 to 16, not '1e308'"},
        {{"edges", "a.png", "1", "2", "--tolerance", "-0.1"}, "--tolerance must be from 0 to 1, not '-0.1'"},
        {{"edges", "a.png", "1", "2", "--tolerance", "2"}, "--tolerance must be from 0 to 1, not '2'"},
        {{"edges", "a.png", "1", "2", "--scale"}, "--scale needs a value"},
        {{"edges", "a.png", "1", "2", "--scale", "2", "--scale", "2"}, "--scale given twice"},
        {{"edges", "a.png", "1", "2", "--json", "--json"}, "--json given twice"},
        {{"edges", "a.png", "1", "2", "--json=yes"}, "--json takes no value"},
        {{"edges", "a.png", "1", "2", "--colour"}, "unknown option --colour"},
        {{"edges", "a.png", "--points="}, "--points needs a file name, or - for standard input"},
    };
    for (const auto& c : cases) {
        Arguments parsed = parse(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << c.message;
        EXPECT_EQ(error->message, c.message);
    }
}

TEST(MeasureArguments, NumbersAreFiniteDecimalsFillingTheText) {
    EXPECT_EQ(parseNumber("12"), 12.0);
    EXPECT_EQ(parseNumber("-0.25"), -0.25);
    EXPECT_EQ(parseNumber("1e3"), 1000.0);
    // Nothing may surround the number: a space, a plus sign, a comma or a unit makes the whole
    // text invalid. "1e400" is well formed but too large for a double, so it is refused instead of
    // becoming infinity.
    for (std::string_view bad : {"", " 1", "1 ", "1,5", "+1", "1e400", "-inf", "NaN", "12px"}) {
        EXPECT_EQ(parseNumber(bad), std::nullopt) << bad;
    }
}

TEST(MeasureArguments, PrintableTextIsOneLineOfWholeCharacters) {
    EXPECT_EQ(printable("a\tb\x7f"), "a?b?");
    // Bytes that form no whole UTF-8 character give one '?' apiece: 0xff cannot start a character,
    // 0xc3 lacks its second byte, and 0xe2 0x82 are the first two bytes of a three-byte one.
    EXPECT_EQ(printable("\xff\xc3 ok\xe2\x82"), "?? ok??");
    // "×" is two bytes: a cut inside it moves before it.
    EXPECT_EQ(printable("ab\u00d7c", 3), "ab...");
    // Text exactly as long as the limit stays whole. The limit counts bytes of text and not the
    // dots: above, "ab..." is five bytes long under a limit of 3.
    EXPECT_EQ(printable("abc", 3), "abc");
}

TEST(MeasureArguments, HelpNamesTheLimitsAndTheDefaultTolerance) {
    const std::string help = helpText();
    EXPECT_NE(help.find("16384 \u00d7 16384"), std::string::npos);
    // The number is formatted with numberText from the same default, so the help must print it in
    // that form.
    EXPECT_NE(help.find("default " + numberText(defaultTolerance)), std::string::npos);
    // Every placeholder is filled in: the only braces left open JSON objects.
    for (auto at = help.find('{'); at != std::string::npos; at = help.find('{', at + 1)) {
        // Reading one past the brace is defined even when it is the last character: a std::string
        // gives a null character at its own length, and the check then fails.
        EXPECT_EQ(help[at + 1], '"') << help.substr(at, 20);
    }
}

}  // namespace
