/*
 * Decodes an image file with Qt and copies its pixels into a PixelBuffer. decodeImageFile runs its
 * checks before the costly decode: path, format, declared size, then completeness from the file's
 * first and last bytes. Only then does it read the image and hand it to pixelsOf, which copies
 * rows as they are or converts them to red first. Standard error and Qt's message handler belong
 * to the whole process, so output from other threads is dropped too while a file decodes.
 */
#include "measure/qt/ImageDecoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "measure/ImageFile.h"

namespace kalbex::measure {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// libpng writes its errors straight to standard error and Qt logs warnings of its own; the
// program's one-line message says what went wrong instead, so both are dropped while a file
// decodes.
class QuietDecoders {
  public:
    QuietDecoders() : previousHandler_(qInstallMessageHandler(dropMessage)) {
        // Text buffered before this point must reach the real standard error, so it is flushed
        // before the descriptor changes.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only when the original descriptor was saved, since the destructor could not
        // restore it otherwise. If either call failed, standard error stays as it was.
        if (saved_ >= 0 && null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietDecoders() {
        // Pushes out what the decoders left in the buffer while the descriptor still leads to
        // /dev/null; after the restore it would show up.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        qInstallMessageHandler(previousHandler_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietDecoders(const QuietDecoders&) = delete;
    QuietDecoders& operator=(const QuietDecoders&) = delete;

  private:
    QtMessageHandler previousHandler_;
    int saved_ = -1;
};

// Returns up to `count` bytes from `offset`: fewer when the file ends earlier, none when seeking
// or reading fails. A failed read reports -1, which is raised to 0 before the resize.
std::vector<std::uint8_t> readAt(QFile& file, qint64 offset, qint64 count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<qint64>(count, 0)));
    if (!file.seek(offset)) {
        return {};
    }
    qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), count);
    bytes.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return bytes;
}

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " \u00d7 " + std::to_string(height) + " px";
}

}  // namespace

PixelBuffer pixelsOf(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width < 1 || height < 1) {
        return {};
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(height));
    // Copies all of `rows` into the result from row `first` on. It goes row by row because a
    // QImage's scan lines may lie further apart than width × 4 bytes, while the result is packed.
    auto copyRows = [&](const QImage& rows, int first) {
        for (int y = 0; y < rows.height(); ++y) {
            std::memcpy(bytes.data() + static_cast<std::size_t>(first + y) * rowBytes, rows.constScanLine(y),
                        rowBytes);
        }
    };
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGBA8888 || format == QImage::Format_RGBX8888) {
        copyRows(image, 0);
        return PixelBuffer(width, height, std::move(bytes), false);
    }
    // 0xAARRGGBB words, which the PNG and JPEG decoders give, lie in memory blue first.
    if (std::endian::native == std::endian::little &&
        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
        copyRows(image, 0);
        return PixelBuffer(width, height, std::move(bytes), true);
    }
    // Other formats convert a band of rows at a time, so that no converted copy of the whole
    // image ever stands beside the decoded one.
    constexpr int band = 64;
    // An image 150 rows high goes in bands starting at 0, 64 and 128, with 64, 64 and 22 rows.
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        copyRows(image.copy(0, y, width, rows).convertToFormat(QImage::Format_RGBA8888), y);
    }
    return PixelBuffer(width, height, std::move(bytes), false);
}

std::variant<PixelBuffer, std::string> decodeImageFile(const std::string& path) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const QFileInfo info(name);
    // Tested before opening, because opening a named pipe can block until something writes to it.
    // A path that does not exist passes through, and the failed open below supplies its message.
    if (info.exists() && !info.isFile()) {
        return std::string(info.isDir() ? "is a directory" : "not a regular file");
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot open: " + file.errorString().toStdString();
    }
    const qint64 fileSize = file.size();
    constexpr qint64 ends = 16;
    // For files shorter than 32 bytes head and tail overlap, and up to 16 bytes each is the whole
    // file.
    const std::vector<std::uint8_t> head = readAt(file, 0, std::min(ends, fileSize));
    const std::vector<std::uint8_t> tail =
        readAt(file, std::max<qint64>(fileSize - ends, 0), std::min(ends, fileSize));
    // The reader starts at the device's current position, which the tail read left at the end.
    if (!file.seek(0)) {
        return "cannot read: " + file.errorString().toStdString();
    }

    QuietDecoders quiet;
    // This limit is static in QImageReader, so it holds for every reader in the process from here
    // on.
    QImageReader::setAllocationLimit(maxDecodedMiB);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const std::string format = reader.format().toStdString();
    if (!isAcceptedFormat(format)) {
        return "not a " + std::string(acceptedFormatsText) + " image";
    }
    const QSize declared = reader.size();
    // Some files do not give a size before decoding; for them the pixel limit is applied after the
    // read.
    if (declared.isValid()) {
        // Widened before multiplying: 50000 × 50000 is already too large for a 32-bit int.
        const std::int64_t pixels = std::int64_t{declared.width()} * declared.height();
        if (pixels > maxImagePixels) {
            return "image of " + sizeText(declared.width(), declared.height()) +
                   " is larger than the limit of " + sizeText(maxImageSide, maxImageSide);
        }
        const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        // Rounds up to whole MiB: 10000 × 10000 pixels at 32 bits are 400,000,000 bytes, about
        // 381.5 MiB, which counts as 382.
        const std::int64_t mib = (pixels * depth / 8 + (1 << 20) - 1) >> 20;
        if (mib > maxDecodedMiB) {
            return "image of " + sizeText(declared.width(), declared.height()) + " needs " +
                   std::to_string(mib) + " MiB to decode, more than the limit of " +
                   std::to_string(maxDecodedMiB) + " MiB";
        }
    }
    if (!endsComplete(format, head, tail, static_cast<std::uint64_t>(fileSize))) {
        return std::string("truncated: the file ends before its image does");
    }
    QImage image;
    if (!reader.read(&image)) {
        return "cannot decode the image: " + reader.errorString().toStdString();
    }
    // Catches an image whose size was not declared or differs from the declared one.
    if (std::int64_t{image.width()} * image.height() > maxImagePixels) {
        return "image of " + sizeText(image.width(), image.height()) + " is larger than the limit of " +
               sizeText(maxImageSide, maxImageSide);
    }
    return pixelsOf(image);
}

}  // namespace kalbex::measure
