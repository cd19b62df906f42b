/*
 * Runs the measuring program inside the test process and compares its exit status and the exact
 * text on both outputs. The arguments, the three streams and the image decoder are all handed to
 * runMeasure, so a small painted image can take the place of a decoded file. The decoder counts
 * its calls, which lets the tests show when an image is decoded and when a run stops before that.
 * One test writes real files, to cover points files given by name.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TestImage.h"
#include "measure/PointsFile.h"
#include "measure/Program.h"

using namespace kalbex;
using namespace kalbex::measure;

namespace {

// 80 × 60 white with a 40 × 30 box of #3d7be0 whose top-left pixel is (20, 10): large enough for
// the scan's sample band on a 2x display.
PixelBuffer boxImage(bool blueFirst = false) {
    test::TestImage img(80, 60);
    for (int y = 10; y < 40; ++y) {
        for (int x = 20; x < 60; ++x) {
            // For blueFirst the red and blue bytes are stored swapped and the buffer is told so,
            // which means both variants show the same #3d7be0. White is the same in either order.
            blueFirst ? img.set(x, y, 0xe0, 0x7b, 0x3d) : img.set(x, y, 0x3d, 0x7b, 0xe0);
        }
    }
    return PixelBuffer(img.width, img.height, img.bytes, blueFirst);
}

struct Result {
    int status = 0;
    std::string out;
    std::string err;
};

// The program over boxImage() as "shot.png"; any other image name fails to decode.
struct Program {
    PixelBuffer image = boxImage();
    // Counts calls for names that fail as well, and adds up over all runs of the same Program.
    int decodes = 0;

    // Each run gets new streams, so its Result holds the output of that run alone.
    Result run(std::vector<std::string_view> args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        Result r;
        r.status = runMeasure(args, "1.2.3", decoder(), in, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    DecodeImage decoder() {
        // The lambda keeps a pointer to this Program, which must outlive the function. The return
        // type is spelled out because the two returns have different types.
        return [this](const std::string& path) -> std::variant<PixelBuffer, std::string> {
            ++decodes;
            if (path == "shot.png") {
                return image;
            }
            return std::string("cannot open: No such file or directory");
        };
    }
};

TEST(MeasureProgram, OneResultLinePerMeasurement) {
    struct Case {
        std::vector<std::string_view> args;
        std::string out;
    };
    // The box covers columns 20 to 59 and rows 10 to 39, so a point inside gives 40 × 30. At scale
    // 1.5 that is 40 / 1.5 = 26.67 by 30 / 1.5 = 20 points, rounded to two decimals. Row 0 and
    // column 0 miss the box, so the scan from (0.5, 0.5) reaches the image borders. Colour
    // coordinates drop their fraction: 39.99 is row 39, the last of the box, and 19.99 is column
    // 19, just left of it.
    const std::vector<Case> cases = {
        {{"edges", "shot.png", "30", "20"}, "40 × 30 px\n"},
        {{"edges", "shot.png", "59.9", "39.9", "--scale", "2"}, "40 × 30 px (20 × 15 pt)\n"},
        {{"edges", "shot.png", "30", "20", "--scale", "1.5"}, "40 × 30 px (26.67 × 20 pt)\n"},
        {{"edges", "shot.png", "0.5", "0.5"}, "80 × 60 px\n"},
        {{"bounds", "shot.png", "10", "5", "60", "45"}, "40 × 30 px\n"},
        {{"bounds", "shot.png", "10", "5", "60", "45", "--scale", "2"}, "40 × 30 px (20 × 15 pt)\n"},
        {{"bounds", "shot.png", "0", "45", "10", "10"}, "10 × 10 px, no content: the rectangle as drawn\n"},
        // No colour differs by more than a tolerance of 1.
        {{"bounds", "shot.png", "10", "5", "60", "45", "--tolerance", "1"},
         "60 × 45 px, no content: the rectangle as drawn\n"},
        {{"colour", "shot.png", "20", "39.99"}, "#3d7be0\n"},
        {{"colour", "shot.png", "19.99", "10"}, "#ffffff\n"},
        {{"colour", "shot.png", "0", "0", "--json"}, "{\"colour\":\"#ffffff\"}\n"},
    };
    for (const auto& c : cases) {
        Program program;
        Result r = program.run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[2] << " " << c.args[3];
        EXPECT_EQ(r.err, "");
    }
}

// An ordered_json keeps its members in the order they were written, so comparing this list also
// checks their order. A plain nlohmann::json would sort them by name.
std::vector<std::string> keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> names;
    for (auto it = j.begin(); it != j.end(); ++it) {
        names.push_back(it.key());
    }
    return names;
}

TEST(MeasureProgram, JsonCarriesEveryMember) {
    Program program;
    auto edges = nlohmann::ordered_json::parse(
        program.run({"edges", "shot.png", "30", "20", "--json", "--scale", "2"}).out);
    EXPECT_EQ(keys(edges), (std::vector<std::string>{"left", "top", "right", "bottom", "width", "height",
                                                     "unit", "points"}));
    EXPECT_EQ(edges["left"], 20);
    EXPECT_EQ(edges["top"], 10);
    // The right and bottom sides lie one past the last pixel, so that right - left is the width:
    // 60 - 20 = 40.
    EXPECT_EQ(edges["right"], 60);
    EXPECT_EQ(edges["bottom"], 40);
    EXPECT_EQ(edges["width"], 40);
    EXPECT_EQ(edges["height"], 30);
    EXPECT_EQ(edges["unit"], "px");
    // The size in points is the pixel size divided by the scale, 40 / 2 and 30 / 2. Without
    // --scale the member is absent, as checked next.
    EXPECT_EQ(edges["points"]["width"], 20.0);
    EXPECT_EQ(edges["points"]["height"], 15.0);
    EXPECT_FALSE(nlohmann::json::parse(program.run({"edges", "shot.png", "30", "20", "--json"}).out)
                     .contains("points"));

    auto found =
        nlohmann::json::parse(program.run({"bounds", "shot.png", "10", "5", "60", "45", "--json"}).out);
    EXPECT_EQ(found["content"], true);
    EXPECT_EQ(found["left"], 20);
    EXPECT_EQ(found["bottom"], 40);
    auto drawn =
        nlohmann::json::parse(program.run({"bounds", "shot.png", "0", "45", "10", "10", "--json"}).out);
    // With no content the sides are those of the area as drawn: 0 + 10 = 10 and 45 + 10 = 55. The
    // content member is what tells the two outcomes apart.
    EXPECT_EQ(drawn["content"], false);
    EXPECT_EQ(drawn["left"], 0);
    EXPECT_EQ(drawn["top"], 45);
    EXPECT_EQ(drawn["right"], 10);
    EXPECT_EQ(drawn["bottom"], 55);
}

TEST(MeasureProgram, ColourReadsEitherByteOrder) {
    Program program;
    // The decoder reads image when it is called, so replacing it before the run is enough.
    program.image = boxImage(true);
    EXPECT_EQ(program.run({"colour", "shot.png", "30", "20"}).out, "#3d7be0\n");
    EXPECT_EQ(program.run({"edges", "shot.png", "30", "20"}).out, "40 × 30 px\n");
}

TEST(MeasurePointsBatch, OneResultPerPointInOrderFromOneDecoding) {
    Program program;
    // The comment and the empty line give no output, the repeated point gives its result again,
    // and the last line counts without a newline.
    Result r = program.run({"edges", "shot.png", "--points", "-"}, "30 20\n# a comment\n\n0.5 0.5\n30 20");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "40 × 30 px\n80 × 60 px\n40 × 30 px\n");
    // Has to be checked before the next run, which decodes the image again.
    EXPECT_EQ(program.decodes, 1);

    r = program.run({"colour", "shot.png", "--points", "-", "--json"}, "0 0\r\n30 20\r\n");
    EXPECT_EQ(r.out, "{\"colour\":\"#ffffff\"}\n{\"colour\":\"#3d7be0\"}\n");
}

TEST(MeasurePointsBatch, StopsAtTheFirstBadLineAfterTheResultsBeforeIt) {
    struct Case {
        std::string input;
        std::string out;
        std::string err;
    };
    // One byte over the limit. The expected message spells out 4096, so it must change together
    // with maxPointsLineLength.
    const std::string longLine(maxPointsLineLength + 1, '1');
    const std::vector<Case> cases = {
        {"30 20\n0.5 0.5\nfoo\n30 20\n", "40 × 30 px\n80 × 60 px\n",
         "kalbex-measure: standard input:3: expected two numbers\n"},
        {"30 20\n80 0\n", "40 × 30 px\n",
         "kalbex-measure: standard input:2: point (80, 0) is outside shot.png (80 × 60 px)\n"},
        {"# first\n-0.5 3\n", "",
         "kalbex-measure: standard input:2: point (-0.5, 3) is outside shot.png (80 × 60 px)\n"},
        {"1 nan\n", "", "kalbex-measure: standard input:1: 'nan' is not a finite number\n"},
        {"1e300 1\n", "",
         "kalbex-measure: standard input:1: point (1e+300, 1) is outside shot.png (80 × 60 px)\n"},
        {longLine + "\n", "", "kalbex-measure: standard input:1: line longer than 4096 bytes\n"},
    };
    for (const auto& c : cases) {
        Program program;
        Result r = program.run({"edges", "shot.png", "--points", "-"}, c.input);
        EXPECT_EQ(r.status, inputErrorStatus) << c.err;
        // Results printed before the bad line stay on the output, and the good point after "foo"
        // is not measured.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(MeasurePointsBatch, ReadsAFileThatOpensBeforeTheImageDecodes) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalbex-measure-program-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "points.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the program opens it.
    std::ofstream(path) << "30 20\n0 0\n";

    Program program;
    Result r = program.run({"colour", "shot.png", "--points", path});
    EXPECT_EQ(r.out, "#3d7be0\n#ffffff\n");

    const std::string missing = (dir / "missing.txt").string();
    r = program.run({"colour", "shot.png", "--points", missing});
    EXPECT_EQ(r.status, inputErrorStatus);
    EXPECT_EQ(r.err, "kalbex-measure: " + missing + ": cannot open: No such file or directory\n");
    r = program.run({"colour", "shot.png", "--points", dir.string()});
    EXPECT_EQ(r.status, inputErrorStatus);
    EXPECT_EQ(r.err, "kalbex-measure: " + dir.string() + ": is a directory\n");
    // The single decoding belongs to the first run. The two runs with a bad points file end before
    // the decoder is called.
    EXPECT_EQ(program.decodes, 1);
    // Reached after a failed check too, since the EXPECT macros above do not leave the test.
    std::filesystem::remove_all(dir);
}

TEST(MeasureProgram, InputErrorsNameTheInput) {
    struct Case {
        std::vector<std::string_view> args;
        std::string err;
    };
    // The limits are exact: -1e-9 is outside and not rounded to row 0, and a rectangle from 50
    // that is 31 wide ends at 81, past 80. A width of 1e300 is a finite whole number, so the
    // parser lets it through and the image size refuses it.
    const std::vector<Case> cases = {
        {{"edges", "shot.png", "80", "10"},
         "kalbex-measure: shot.png: point (80, 10) is outside the image (80 × 60 px)\n"},
        {{"colour", "shot.png", "3", "-1e-9"},
         "kalbex-measure: shot.png: point (3, -1e-09) is outside the image (80 × 60 px)\n"},
        {{"bounds", "shot.png", "50", "0", "31", "10"},
         "kalbex-measure: shot.png: rectangle 31 × 10 px at (50, 0) reaches outside the image (80 × 60 "
         "px)\n"},
        {{"bounds", "shot.png", "0", "0", "1e300", "10"},
         "kalbex-measure: shot.png: rectangle 1e+300 × 10 px at (0, 0) reaches outside the image (80 × 60 "
         "px)\n"},
        {{"edges", "other.png", "1", "1"},
         "kalbex-measure: other.png: cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        Program program;
        Result r = program.run(c.args);
        EXPECT_EQ(r.status, inputErrorStatus) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(MeasureProgram, UsageErrorsStopBeforeAnythingIsRead) {
    Program program;
    // The points file does not exist, yet the usage error is what comes out, so the arguments are
    // judged before any file is opened. One coordinate beside --points is enough for the conflict.
    Result r = program.run({"edges", "shot.png", "1", "--points", "/nonexistent"});
    EXPECT_EQ(r.status, usageErrorStatus);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kalbex-measure: edges: X Y and --points both given (see kalbex-measure --help)\n");
    EXPECT_EQ(program.decodes, 0);
}

TEST(MeasureProgram, HelpAndVersionGoToStandardOutput) {
    Program program;
    Result help = program.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, helpText());
    Result version = program.run({"edges", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kalbex-measure 1.2.3\n");
    EXPECT_EQ(program.decodes, 0);
}

TEST(MeasureProgram, AFailedWriteIsAnInputError) {
    Program program;
    std::istringstream in;
    // A stream without a buffer is in a failed state from the start, and writing to it throws
    // nothing by default. The measurement itself succeeds, so the error has to come from checking
    // the stream.
    std::ostream closed(nullptr);  // every write fails
    std::ostringstream err;
    std::vector<std::string_view> args = {"edges", "shot.png", "1", "1"};
    // Called directly because Program::run supplies its own output stream, which works.
    EXPECT_EQ(runMeasure(args, "1", program.decoder(), in, closed, err), inputErrorStatus);
    EXPECT_EQ(err.str(), "kalbex-measure: standard output: write error\n");
}

}  // namespace
