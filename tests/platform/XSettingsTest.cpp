/*
 * Tests the reader of XSETTINGS data against bytes put together by a small builder. The builder
 * writes a header and appends one record per call, correcting the count in the header as it goes,
 * so bytes() gives a complete block after any call. Both byte orders go through the same calls.
 * The tests look for the animation setting among others, then damage the data and expect the
 * answer "not reduced".
 */
#include "platform/XSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalbex {
namespace {

// XSETTINGS data as a settings daemon writes it, in either byte order.
class Settings {
  public:
    explicit Settings(bool bigEndian = false) : big_(bigEndian) {
        // The first byte gives the byte order, 1 for big-endian, and three unused bytes follow.
        // With the serial and the count the header is 12 bytes long, and the count starts at
        // offset 8.
        bytes_ = {std::uint8_t(big_ ? 1 : 0), 0, 0, 0};
        card(4, 7);  // serial
        card(4, 0);  // count, filled in as settings come
    }
    Settings& integer(const std::string& name, std::int32_t value) {
        head(0, name);
        card(4, std::uint32_t(value));
        return counted();
    }
    Settings& string(const std::string& name, const std::string& value) {
        head(1, name);
        // The length written is that of the text without its padding.
        card(4, std::uint32_t(value.size()));
        text(value);
        return counted();
    }
    Settings& colour(const std::string& name) {
        // The value is eight bytes long, unlike an integer's four, so a reader has to step over it
        // by type to find the settings behind it.
        head(2, name);
        card(4, 0);
        card(4, 0);
        return counted();
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

  private:
    void card(int n, std::uint32_t v) {
        for (int i = 0; i < n; ++i) {
            // Picks which byte of the number goes out next. For n = 2 and 0x0102 the shifts are 8,
            // 0 in big-endian, giving 01 02, and 0, 8 otherwise, giving 02 01.
            const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
            bytes_.push_back(std::uint8_t(v >> shift));
        }
    }
    void text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        // Pads by the length of the whole buffer, which works because a text starts at a multiple
        // of four. "Net/ThemeName" has 13 characters and gets 3 zero bytes.
        while (bytes_.size() % 4) {
            bytes_.push_back(0);
        }
    }
    void head(std::uint8_t type, const std::string& name) {
        bytes_.push_back(type);
        bytes_.push_back(0);
        card(2, std::uint32_t(name.size()));
        text(name);
        card(4, 3);  // last change
    }
    Settings& counted() {
        ++count_;
        for (int i = 0; i < 4; ++i) {
            const int shift = big_ ? 8 * (3 - i) : 8 * i;
            // Overwrites the count in place, in the block's own byte order, so it agrees with the
            // records after each addition.
            bytes_[8 + i] = std::uint8_t(count_ >> shift);
        }
        return *this;
    }
    bool big_;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> bytes_;
};

TEST(XSettings, FindsTheAnimationSettingAmongOthersInEitherByteOrder) {
    for (bool big : {false, true}) {
        auto off = Settings(big)
                       .string("Net/ThemeName", "Adwaita")
                       .colour("Gtk/Colour")
                       .integer("Net/DoubleClickTime", 400)
                       .integer("Gtk/EnableAnimations", 0)
                       .bytes();
        EXPECT_EQ(xsettingsInteger(off, "Net/DoubleClickTime"), 400) << big;
        EXPECT_TRUE(xsettingsReduceMotion(off)) << big;
        auto on = Settings(big).integer("Gtk/EnableAnimations", 1).bytes();
        EXPECT_FALSE(xsettingsReduceMotion(on)) << big;
    }
}

TEST(XSettings, MissingWrongOrCutShortDataMeansNoReducedMotion) {
    EXPECT_FALSE(xsettingsReduceMotion({}));
    EXPECT_FALSE(xsettingsReduceMotion(Settings().string("Net/ThemeName", "x").bytes()));
    // The name matches but the type is a string, so there is no integer to return, even though the
    // text reads as a number.
    EXPECT_EQ(
        xsettingsInteger(Settings().string("Gtk/EnableAnimations", "0").bytes(), "Gtk/EnableAnimations"),
        std::nullopt);
    auto full = Settings().string("Net/ThemeName", "Adwaita").integer("Gtk/EnableAnimations", 0).bytes();
    // The animation setting comes last and its value ends the data, so any cut loses at least part
    // of it. The uncut block would ask for reduced motion, which makes a wrongly accepted fragment
    // visible.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<std::uint8_t> part(full.begin(), full.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(xsettingsReduceMotion(part)) << cut;
    }
    // A count larger than the settings there.
    auto lying = Settings().integer("Other", 1).bytes();
    // Offset 8 is the lowest byte of the little-endian count, so the block now claims 200 settings
    // and holds one. The reader must stop at the end of the data and not trust the count.
    lying[8] = 200;
    EXPECT_FALSE(xsettingsReduceMotion(lying));
}

}  // namespace
}  // namespace kalbex
