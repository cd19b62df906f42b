/*
 * Reads a points file one line at a time and turns each line into a point, a skip or an error.
 * readLine bounds the memory a line can take, and parsePointLine splits the line without copying
 * it and leaves the numbers to parseNumber.
 */
#include "measure/PointsFile.h"

#include <array>

#include "measure/Arguments.h"

namespace kalbex::measure {

LineRead readLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) {
        return LineRead::end;
    }
    // Tells a last line without a newline, which is returned, from having nothing left to read.
    bool any = false;
    for (;;) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any ? LineRead::line : LineRead::end;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        // A line of exactly `limit` bytes still passes, as its newline is tested first. After
        // tooLong the rest of the line is unread, so the caller must not go on as if at a new
        // line.
        if (line.size() == limit) {
            return LineRead::tooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return LineRead::line;
}

PointLine parsePointLine(std::string_view line) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::array<std::string_view, 2> fields;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        // Only a # that starts the first field makes a comment; "1 2 # x" has too many fields.
        if (count == 0 && line[i] == '#') {
            return Skipped{};
        }
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        if (count == fields.size()) {
            return BadLine{"expected two numbers"};
        }
        fields[count++] = line.substr(start, i - start);
    }
    if (count == 0) {
        return Skipped{};
    }
    if (count < 2) {
        return BadLine{"expected two numbers"};
    }
    Point p;
    for (std::size_t k = 0; k < 2; ++k) {
        auto v = parseNumber(fields[k]);
        if (!v) {
            return BadLine{"'" + printable(fields[k], 40) + "' is not a finite number"};
        }
        (k == 0 ? p.x : p.y) = *v;
    }
    return p;
}

}  // namespace kalbex::measure
