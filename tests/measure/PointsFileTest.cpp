/*
 * Checks the two steps of reading a points file: cutting a stream into lines under a length limit,
 * and turning the text of one line into a point, a skip or a reason for refusal. The steps are
 * tested apart, on strings in memory. A small helper drives the line reader the way a caller
 * would, until the input ends or a line is too long.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "measure/PointsFile.h"
#include "support/Printers.h"

using namespace kalbex;
using namespace kalbex::measure;

namespace {

TEST(MeasurePointsFile, LinesReadAsPointsSkipsOrReasons) {
    struct Case {
        std::string line;
        PointLine expected;
    };
    // The words are counted before they are read as numbers: "10 20 # note" has too many, while
    // "10 2#" has two and is refused for the second. A '#' starts a comment just as the first
    // character after blanks. A comma separates nothing, so "10,20" is one word.
    const std::vector<Case> cases = {
        {"10 20", Point{10, 20}},
        {" \t10.5\t-3  ", Point{10.5, -3}},
        {"1e3 0", Point{1000, 0}},
        {"", Skipped{}},
        {" \t ", Skipped{}},
        {"# x y", Skipped{}},
        {"  #10 20", Skipped{}},
        {"10", BadLine{"expected two numbers"}},
        {"10,20", BadLine{"expected two numbers"}},
        {"10 20 30", BadLine{"expected two numbers"}},
        {"10 20 # note", BadLine{"expected two numbers"}},
        {"10 2#", BadLine{"'2#' is not a finite number"}},
        {"nan 1", BadLine{"'nan' is not a finite number"}},
        {"1 -inf", BadLine{"'-inf' is not a finite number"}},
        {"1e999 1", BadLine{"'1e999' is not a finite number"}},
        {"+1 2", BadLine{"'+1' is not a finite number"}},
    };
    for (const auto& c : cases) {
        PointLine got = parsePointLine(c.line);
        // The alternatives must match before std::get is used below, as it throws on the wrong
        // one. Skipped has no content to compare, so the index is enough for it.
        ASSERT_EQ(got.index(), c.expected.index()) << "'" << c.line << "'";
        if (const auto* p = std::get_if<Point>(&got)) {
            EXPECT_EQ(*p, std::get<Point>(c.expected)) << c.line;
        }
        if (const auto* bad = std::get_if<BadLine>(&got)) {
            EXPECT_EQ(bad->reason, std::get<BadLine>(c.expected).reason) << c.line;
        }
    }
}

// Collects lines until the input ends. An overlong line adds a marker and stops the loop, so what
// follows it is not read.
std::vector<std::string> lines(const std::string& text, std::size_t limit = maxPointsLineLength) {
    std::istringstream in(text);
    std::vector<std::string> found;
    std::string line;
    for (;;) {
        LineRead read = readLine(in, line, limit);
        if (read == LineRead::end) {
            return found;
        }
        found.push_back(read == LineRead::tooLong ? "<too long>" : line);
        if (read == LineRead::tooLong) {
            return found;
        }
    }
}

TEST(MeasurePointsFile, LinesEndWithNewlinesOrTheEndOfTheInput) {
    // A carriage return is dropped right before a newline but kept elsewhere, as in "a\rb". The
    // last line needs no newline, and a final newline adds no empty line.
    EXPECT_EQ(lines("1 2\n3 4\r\n5 6"), (std::vector<std::string>{"1 2", "3 4", "5 6"}));
    EXPECT_EQ(lines("1 2\n\n"), (std::vector<std::string>{"1 2", ""}));
    EXPECT_EQ(lines(""), std::vector<std::string>{});
    EXPECT_EQ(lines("a\rb\n"), std::vector<std::string>{"a\rb"});
}

TEST(MeasurePointsFile, LongLinesStopAtTheLimit) {
    // The limit is inclusive and leaves out the newline: five bytes pass a limit of 5, six do not.
    // The last check has no newline at all, so the limit also holds for a line that just runs to
    // the end of the input.
    EXPECT_EQ(lines("12345\n", 5), std::vector<std::string>{"12345"});
    EXPECT_EQ(lines("123456\n1 2\n", 5), std::vector<std::string>{"<too long>"});
    EXPECT_EQ(lines(std::string(maxPointsLineLength + 1, ' ')), std::vector<std::string>{"<too long>"});
}

}  // namespace
