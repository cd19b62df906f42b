// The built kalbex-measure program, run the way a test suite runs it: no display, no
// QT_QPA_PLATFORM, images made here and written as PNG files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/ContentBounds.h"
#include "core/EdgeScan.h"
#include "measure/Arguments.h"
#include "measure/Report.h"
#include "preferences/PreferenceValues.h"
#include "support/Printers.h"

// POSIX leaves the declaration of environ to the program. runProgram copies the list from it, less
// the display variables.
extern char** environ;

using namespace kalbex;

namespace {

struct Finished {
    // Stays -1 when the fork or the wait fails, a value no exit status can have.
    int status = -1;
    std::string out;
    std::string err;

    // A final newline adds no empty entry, so the size is the number of result lines and can be
    // compared with the number of points.
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            found.push_back(line);
        }
        return found;
    }
};

// Runs the program with `input` on its standard input and without the variables that would give
// it a display.
Finished runProgram(const test::TempDir& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
    // The three streams go through files, so a large output cannot block the child the way a full
    // pipe would. The names are the same for each run in a directory, so a run's output must be
    // read before the next one starts.
    const std::string in = dir.path("stdin"), out = dir.path("stdout"), err = dir.path("stderr");
    test::writeFile(in, input);
    std::vector<std::string> argStrings = {KALBEX_MEASURE_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These pointers lead into argStrings, which must not change between here and the fork. The
    // list needs a null pointer at its end, as does the environment below, because execve finds
    // the end that way.
    std::vector<char*> argv;
    for (auto& a : argStrings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=") &&
            !v.starts_with("QT_QPA_PLATFORM=")) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);

    // The argument and environment lists are finished before the fork, so the child allocates
    // nothing. It just opens files, redirects and executes, calls that are allowed even if the
    // parent has other threads.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The array order matches the descriptor numbers 0, 1 and 2. O_TRUNC clears what an
        // earlier run left in the output files.
        int fds[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int k = 0; k < 3; ++k) {
            // Status 126 marks a failed redirection and 127 a failed execve, both apart from the
            // 0, 1 and 2 that the tests expect. _exit skips the exit handlers and buffered output
            // that the child copied from the test process.
            if (fds[k] < 0 || ::dup2(fds[k], k) < 0) {
                ::_exit(126);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Finished run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        // WEXITSTATUS has a meaning just for a normal exit. A child ended by a signal is reported
        // as a shell would do it: signal 11 gives 139.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Read after the wait, when the child has finished writing.
    run.out = test::readFile(out);
    run.err = test::readFile(err);
    return run;
}

// One image measured with one scale and tolerance at its points and areas.
struct Case {
    std::string name;
    test::TestImage image;
    std::vector<Point> points;
    std::vector<Rect> areas;
    // Without a scale no --scale is passed, the library is called with 1, and the JSON must have
    // no points member. Without a tolerance both sides use the default preference.
    std::optional<double> scale;
    std::optional<double> tolerance;
};

// A single grey without any edge. Its value 128 is the #808080 that the error test expects.
test::TestImage flat() {
    return test::TestImage(64, 48, 128);
}

// One column at x = 100 interrupts the image. The points in cases() lie left of it, on it (100 and
// 100.99 are the same column) and right of it.
test::TestImage line() {
    test::TestImage img(300, 200);
    img.column(100, 0);
    return img;
}

// A grey ramp from left to right with a #3d7be0 box of 120 × 40 whose top-left pixel is (140, 130).
test::TestImage boxOnGradient() {
    test::TestImage img(400, 300);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (x >= 140 && x < 260 && y >= 130 && y < 170) {
                img.set(x, y, 0x3d, 0x7b, 0xe0);
            } else {
                // The integer division spreads 0 to 180 over columns 0 to 399, so the grey runs
                // from 40 to 220 and fits a byte; column 200 gives 40 + 90 = 130. Neighbouring
                // columns differ by at most 1.
                img.grey(x, y, static_cast<std::uint8_t>(40 + x * 180 / 399));
            }
        }
    }
    return img;
}

// A 120 × 40 pt button with a 1 pt border and a line of text, drawn on a 2x display: 240 × 80 px
// whose top-left pixel is (120, 100).
test::TestImage button2x() {
    test::TestImage img(600, 400, 0xf6);
    auto fill = [&](int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                img.set(x, y, r, g, b);
            }
        }
    };
    // The order matters, as each fill paints over the one before. The white inside is inset by 2
    // px, which leaves a border of 1 pt at 2x, and the dark bar of 100 × 16 px stands for the
    // text.
    fill(120, 100, 240, 80, 0xc0, 0xc0, 0xc0);
    fill(122, 102, 236, 76, 0xff, 0xff, 0xff);
    fill(190, 132, 100, 16, 0x20, 0x20, 0x20);
    return img;
}

std::vector<Case> cases() {
    // These lie inside the box, on the ramp alone, in column 139 just left of the box, and in the
    // last pixel of the image.
    const std::vector<Point> gradientPoints = {{200, 150}, {50, 50}, {139.5, 150}, {399, 299}};
    // The first area surrounds the box with 10 px to spare on each side; the second holds nothing
    // but the ramp.
    const std::vector<Rect> gradientAreas = {{130, 120, 140, 60}, {0, 0, 100, 100}};
    // In turn: the white inside, the border, the text bar and the background around the button.
    const std::vector<Point> buttonPoints = {{130, 110}, {121, 101}, {240, 140}, {10, 10}};
    const std::vector<Rect> buttonAreas = {{110, 90, 260, 100}, {130, 110, 20, 10}};
    return {
        {"flat", flat(), {{32, 24}, {0, 0}, {63.9, 47.9}}, {{10, 10, 20, 20}}, {}, {}},
        {"line",
         line(),
         {{50.5, 100}, {100, 100}, {100.99, 0}, {299, 199}},
         {{90, 50, 20, 20}, {0, 0, 50, 50}},
         {},
         {}},
        {"gradient", boxOnGradient(), gradientPoints, gradientAreas, {}, {}},
        {"gradient fine", boxOnGradient(), gradientPoints, gradientAreas, 1.5, 0.02},
        {"gradient coarse", boxOnGradient(), gradientPoints, gradientAreas, {}, 0.3},
        {"button 2x", button2x(), buttonPoints, buttonAreas, 2, {}},
        {"button as 1x", button2x(), buttonPoints, buttonAreas, {}, {}},
    };
}

// For edges and bounds. The colour run goes without them, since --scale and --tolerance are usage
// errors there.
std::vector<std::string> options(const Case& c) {
    std::vector<std::string> o = {"--json"};
    if (c.scale) {
        // The program reads this text back, so the comparison with the library needs numberText to
        // keep the value exactly.
        o.insert(o.end(), {"--scale", measure::numberText(*c.scale)});
    }
    if (c.tolerance) {
        o.insert(o.end(), {"--tolerance", measure::numberText(*c.tolerance)});
    }
    return o;
}

void expectRect(const nlohmann::json& j, const Rect& r, std::optional<double> scale,
                const std::string& what) {
    EXPECT_EQ(j.at("left"), r.minX()) << what;
    EXPECT_EQ(j.at("top"), r.minY()) << what;
    EXPECT_EQ(j.at("right"), r.maxX()) << what;
    EXPECT_EQ(j.at("bottom"), r.maxY()) << what;
    EXPECT_EQ(j.at("width"), r.width) << what;
    EXPECT_EQ(j.at("height"), r.height) << what;
    EXPECT_EQ(j.at("unit"), "px") << what;
    EXPECT_EQ(j.contains("points"), scale.has_value()) << what;
    // The check above does not stop on failure, and operator[] on a const json must not be given a
    // missing key, so the member is tested again here. Sizes in points come from a division and
    // are compared to within a few rounding steps, pixels exactly.
    if (scale && j.contains("points")) {
        EXPECT_DOUBLE_EQ(j["points"].at("width").get<double>(), r.width / *scale) << what;
        EXPECT_DOUBLE_EQ(j["points"].at("height").get<double>(), r.height / *scale) << what;
    }
}

class MeasureCommand : public testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so tests do not share these files, while the
    // runs inside one test do.
    test::TempDir dir;

    std::string savePng(const test::TestImage& img, const std::string& name) {
        const std::string path = dir.path(name);
        // An ASSERT cannot be used here: it returns without a value, and this function returns the
        // path.
        EXPECT_TRUE(test::qimageOf(img).save(QString::fromStdString(path), "png"));
        return path;
    }
    Finished run(const std::vector<std::string>& args, const std::string& input = "") {
        return runProgram(dir, args, input);
    }
};

TEST_F(MeasureCommand, GivesTheLibrarysRectanglesAndColours) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string png = savePng(c.image, "case.png");
        // The same pixels take two ways: through a PNG file and the program, and straight from
        // memory into the library. PNG loses nothing, so both must give the same rectangles and
        // colours.
        const PixelBuffer pixels = test::bufferOf(c.image);
        const double t = c.tolerance.value_or(PreferenceValues{}.tolerance);
        std::string points;
        // One text serves both the edges and the colour run, so result k belongs to point k in
        // each.
        for (Point p : c.points) {
            points += measure::numberText(p.x) + " " + measure::numberText(p.y) + "\n";
        }

        std::vector<std::string> edgesArgs = {"edges", png, "--points", "-"};
        for (auto& o : options(c)) {
            edgesArgs.push_back(o);
        }
        Finished edges = run(edgesArgs, points);
        ASSERT_EQ(edges.status, 0) << edges.err;
        EXPECT_EQ(edges.err, "");
        const auto edgeLines = edges.lines();
        // Must hold before the loop indexes the lines by point.
        ASSERT_EQ(edgeLines.size(), c.points.size());
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const Point p = c.points[k];
            // The expected rectangle comes from the library with the same tolerance, and with
            // scale 1 where none was given.
            expectRect(nlohmann::json::parse(edgeLines[k]),
                       scanEdges(pixels, p.x, p.y, t, c.scale.value_or(1)), c.scale,
                       "edges at " + measure::numberText(p.x) + " " + measure::numberText(p.y));
        }

        Finished colours = run({"colour", png, "--points", "-"}, points);
        ASSERT_EQ(colours.status, 0) << colours.err;
        const auto colourLines = colours.lines();
        ASSERT_EQ(colourLines.size(), c.points.size());
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            // The cast drops the fraction, so 139.5 becomes column 139. As the points in cases()
            // are not negative, this equals rounding down.
            EXPECT_EQ(colourLines[k], measure::colourText(pixels, static_cast<int>(c.points[k].x),
                                                          static_cast<int>(c.points[k].y)));
        }

        for (const Rect& a : c.areas) {
            std::vector<std::string> args = {"bounds", png};
            for (double v : {a.x, a.y, a.width, a.height}) {
                args.push_back(measure::numberText(v));
            }
            for (auto& o : options(c)) {
                args.push_back(o);
            }
            Finished bounds = run(args);
            ASSERT_EQ(bounds.status, 0) << bounds.err;
            const auto j = nlohmann::json::parse(bounds.out);
            // Empty when the area has no content. The program then reports the area as drawn with
            // content false, hence value_or(a) below.
            const std::optional<Rect> found = contentBounds(pixels, a, t);
            expectRect(j, found.value_or(a), c.scale, "bounds in " + measure::sizeText(a, {}));
            EXPECT_EQ(j.at("content"), found.has_value());
        }
    }
}

// The sizes here come from the drawing code above, so this test can catch a mistake that the
// program and the library share, which a comparison of the two cannot show.
TEST_F(MeasureCommand, MeasuresWhatWasDrawn) {
    const std::string gradient = savePng(boxOnGradient(), "gradient.png");
    EXPECT_EQ(run({"edges", gradient, "200", "150"}).out, "120 × 40 px\n");
    const std::string button = savePng(button2x(), "button.png");
    EXPECT_EQ(run({"bounds", button, "110", "90", "260", "100", "--scale", "2"}).out,
              "240 × 80 px (120 × 40 pt)\n");
    // The point lies in the white inside, above and left of the text bar, so the scan runs to the
    // border: 240 - 2 × 2 = 236 by 80 - 2 × 2 = 76 px, half that in points.
    EXPECT_EQ(run({"edges", button, "130", "110", "--scale", "2"}).out, "236 × 76 px (118 × 38 pt)\n");
    // From (130, 110) to (150, 120) there is just white, so the drawn rectangle comes back.
    EXPECT_EQ(run({"bounds", button, "130", "110", "20", "10"}).out,
              "20 × 10 px, no content: the rectangle as drawn\n");
    // Column and row 121 once the fractions are dropped, with 101 for the row, are still border,
    // which covers columns 120 and 121 and rows 100 and 101.
    EXPECT_EQ(run({"colour", button, "121.5", "101.5"}).out, "#c0c0c0\n");
}

TEST_F(MeasureCommand, ErrorsGiveTheirStatusAndOneLine) {
    const std::string png = savePng(flat(), "flat.png");
    const std::string whole = test::readFile(png);
    const std::string cut = dir.path("cut.png");
    test::writeFile(cut, whole.substr(0, whole.size() / 2));
    // Whole, but with damaged pixel data: the PNG decoder itself refuses it.
    std::string damaged = whole;
    // XOR with a nonzero value changes all eight bytes and leaves the length alone, so this file
    // must fail in decoding and not as truncated.
    for (std::size_t k = damaged.size() / 2; k < damaged.size() / 2 + 8; ++k) {
        damaged[k] = static_cast<char>(damaged[k] ^ 0x5a);
    }
    const std::string corrupt = dir.path("corrupt.png");
    test::writeFile(corrupt, damaged);
    const std::string large = dir.path("large.png");
    // The expected error is the size limit and not truncation, so the size has to be checked
    // before the pixel data is needed.
    test::writeFile(large, test::pngHeaderOnly(20000, 20000));
    const std::string text = dir.path("notes.txt");
    // Used in two roles: as an image that has no known format, and as a points file whose third
    // line is bad.
    test::writeFile(text, "1 1\n2 2\nthree\n4 4\n");
    const std::string missing = dir.path("missing.png");

    struct Error {
        std::vector<std::string> args;
        int status;
        std::string err;
        // Empty by default, as a refused run prints no result. The points file case is the
        // exception: its two good lines come out before the error.
        std::string out = "";
    };
    const std::string seeHelp = " (see kalbex-measure --help)\n";
    // Status 2 is for usage errors, which also point to the help, and 1 for input errors, which do
    // not. The limits are exact here too: column 64 is one past the last, and the rectangle at
    // (60, 40) ends at (70, 50), beyond 64 × 48.
    const std::vector<Error> cases = {
        {{}, 2, "kalbex-measure: missing command: edges, bounds or colour" + seeHelp},
        {{"edges", png, "1", "nan"},
         2,
         "kalbex-measure: edges: Y must be a finite number, not 'nan'" + seeHelp},
        {{"edges", png, "1", "1", "--scale", "1e400"},
         2,
         "kalbex-measure: --scale must be from 0.5 to 16, not '1e400'" + seeHelp},
        {{"bounds", png, "0", "0", "0", "4"},
         2,
         "kalbex-measure: bounds: W must be at least 1, not '0'" + seeHelp},
        {{"edges", missing, "1", "1"},
         1,
         "kalbex-measure: " + missing + ": cannot open: No such file or directory\n"},
        {{"edges", dir.path(), "1", "1"}, 1, "kalbex-measure: " + dir.path() + ": is a directory\n"},
        {{"edges", text, "1", "1"}, 1, "kalbex-measure: " + text + ": not a PNG, JPEG, BMP or GIF image\n"},
        {{"edges", cut, "1", "1"},
         1,
         "kalbex-measure: " + cut + ": truncated: the file ends before its image does\n"},
        {{"edges", corrupt, "1", "1"},
         1,
         "kalbex-measure: " + corrupt + ": cannot decode the image: Unable to read image data\n"},
        {{"colour", large, "1", "1"},
         1,
         "kalbex-measure: " + large +
             ": image of 20000 × 20000 px is larger than the limit of 16384 × 16384 px\n"},
        {{"edges", png, "64", "0"},
         1,
         "kalbex-measure: " + png + ": point (64, 0) is outside the image (64 × 48 px)\n"},
        {{"colour", png, "1e308", "-1e308"},
         1,
         "kalbex-measure: " + png + ": point (1e+308, -1e+308) is outside the image (64 × 48 px)\n"},
        {{"bounds", png, "60", "40", "10", "10"},
         1,
         "kalbex-measure: " + png +
             ": rectangle 10 × 10 px at (60, 40) reaches outside the image (64 × 48 px)\n"},
        {{"colour", png, "--points", text},
         1,
         "kalbex-measure: " + text + ":3: expected two numbers\n",
         "#808080\n#808080\n"},
        {{"colour", png, "--points", missing},
         1,
         "kalbex-measure: " + missing + ": cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        Finished r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out) << c.err;
    }
}

TEST_F(MeasureCommand, HelpAndVersion) {
    Finished help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, measure::helpText());
    Finished version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // KALBEX_VERSION must be a string literal, because the compiler joins it with the literals on
    // either side.
    EXPECT_EQ(version.out, "kalbex-measure " KALBEX_VERSION "\n");
}

}  // namespace
