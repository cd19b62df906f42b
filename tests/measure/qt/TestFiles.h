#pragma once

// Files for the decoder and program tests: a private temporary directory, images written with
// QImage, and PNG headers declaring any size.

#include <QImage>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/PixelBuffer.h"
#include "core/TestImage.h"

namespace kalbex::test {

// A directory of its own under the system's temporary directory, removed with its files.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kalbex-measure-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    std::string path() const { return dir_.string(); }

  private:
    std::filesystem::path dir_;
};

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A deep copy of the test image's RGBA bytes.
inline QImage qimageOf(const TestImage& img) {
    return QImage(img.bytes.data(), img.width, img.height, img.width * 4, QImage::Format_RGBA8888).copy();
}

inline PixelBuffer bufferOf(const TestImage& img) {
    return PixelBuffer(img.width, img.height, img.bytes);
}

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG of only its signature, its header chunk, an empty data chunk and its end chunk, declaring
// width × height at the given bit depth and colour type: what a decoder reads before the pixels.
inline std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height, int bitDepth = 8,
                                 int colourType = 6) {
    auto bigEndian = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](std::string_view type, const std::string& data) {
        std::string body = std::string(type) + data;
        return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(crc32(body));
    };
    std::string header = bigEndian(width) + bigEndian(height);
    header += {static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "") +
           chunk("IEND", "");
}

// A 2 × 2 GIF: red, with a blue pixel at (1, 1).
inline std::string tinyGif() {
    static constexpr std::array<unsigned char, 43> bytes = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x00, 0xff, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x53, 0x00, 0x3b};
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace kalbex::test
