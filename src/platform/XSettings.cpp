/*
 * Walks a binary settings block from front to back in search of one name. Reader holds the
 * position, and its reads check the remaining bytes first; one that fails ends the search with no
 * value. Entries follow each other without an index, so those of other names and types must be
 * stepped over by their exact length.
 */
#include "platform/XSettings.h"

namespace kalbex {

namespace {

// Reads the settings in the byte order the data declares, never past its end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    bool skip(std::size_t n) {
        // Compared with what is left, since at_ + n could wrap for a huge length; at_ never passes
        // the end, so the subtraction cannot.
        if (n > data_.size() - at_) {
            return false;
        }
        at_ += n;
        return true;
    }
    std::optional<std::uint32_t> card(std::size_t bytes) {
        if (bytes > data_.size() - at_) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // The most significant byte is taken first: bytes 01 02 read as 0x0102 in big-endian
            // data and as 0x0201 otherwise.
            const std::size_t index = bigEndian_ ? at_ + i : at_ + bytes - 1 - i;
            v = (v << 8) | data_[index];
        }
        at_ += bytes;
        return v;
    }
    std::optional<std::string_view> text(std::size_t length) {
        if (length > data_.size() - at_) {
            return std::nullopt;
        }
        // The view points into the caller's data and lives no longer than it.
        std::string_view s(reinterpret_cast<const char*>(data_.data() + at_), length);
        at_ += length;
        return s;
    }
    void setBigEndian(bool big) { bigEndian_ = big; }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    bool bigEndian_ = false;
};

std::size_t padding(std::size_t n) {
    // Bytes up to the next multiple of four: 5 gives 3, 8 gives 0.
    return (4 - n % 4) % 4;
}

}  // namespace

std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> data, std::string_view name) {
    // Twelve bytes cover the header read below, so the unchecked skip and serial cannot fail.
    if (data.size() < 12) {
        return std::nullopt;
    }
    Reader r(data);
    r.setBigEndian(data[0] != 0);
    r.skip(4);
    r.card(4);  // serial
    auto count = r.card(4);
    if (!count) {
        return std::nullopt;
    }
    // A count larger than the data holds ends at the first read that fails.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto type = r.card(1);
        auto nameLength = (type && r.skip(1)) ? r.card(2) : std::nullopt;
        if (!nameLength) {
            return std::nullopt;
        }
        auto settingName = r.text(*nameLength);
        if (!settingName || !r.skip(padding(*nameLength)) || !r.card(4)) {
            return std::nullopt;
        }
        switch (*type) {
            case 0: {
                auto value = r.card(4);
                if (!value) {
                    return std::nullopt;
                }
                if (*settingName == name) {
                    // Keeps the bits, so 0xFFFFFFFF comes out as -1.
                    return static_cast<std::int32_t>(*value);
                }
                break;
            }
            case 1: {
                auto length = r.card(4);
                if (!length || !r.skip(*length) || !r.skip(padding(*length))) {
                    return std::nullopt;
                }
                break;
            }
            case 2:
                if (!r.skip(8)) {
                    return std::nullopt;
                }
                break;
            // The length of an unknown type is unknown, so the next entry cannot be found.
            default:
                return std::nullopt;
        }
        if (*settingName == name) {
            return std::nullopt;  // there, but not an integer
        }
    }
    return std::nullopt;
}

bool xsettingsReduceMotion(std::span<const std::uint8_t> data) {
    auto animations = xsettingsInteger(data, "Gtk/EnableAnimations");
    return animations && *animations == 0;
}

}  // namespace kalbex
