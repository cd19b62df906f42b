/*
 * Turns encoded bytes into a QtOverlayImage, or an unreadable result, within a byte limit fixed at
 * construction. The byte array overload wraps its data in a buffer and passes it to the device
 * overload, which checks the declared size twice before it lets Qt decode the pixels.
 */
#include "images/qt/BoundedImageDecoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <algorithm>
#include <span>

#include "images/ImageHeader.h"
#include "images/qt/QtOverlayImage.h"

namespace kalbex {

namespace {

// A JPEG's frame header may follow this much metadata; past it, Qt's own size reading decides.
constexpr qint64 headerBytes = 256 * 1024;

}  // namespace

// Twice the width and height is 4 times the pixels, and each pixel takes 4 bytes. A 2560 × 1440
// display gives 14,745,600 pixels and so 58,982,400 bytes; without a screen the 4K minimum gives
// 33,177,600.
std::uint64_t BoundedImageDecoder::limitForScreens() {
    std::uint64_t pixels = std::uint64_t(3840) * 2160;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        pixels =
            std::max<std::uint64_t>(pixels, 4 * std::uint64_t(size.width()) * std::uint64_t(size.height()));
    }
    return pixels * 4;
}

ImageRead BoundedImageDecoder::decode(const QByteArray& data, const QByteArray& format) const {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return ImageRead::unreadable();
    }
    return decode(buffer, format);
}

ImageRead BoundedImageDecoder::decode(QIODevice& device, const QByteArray& format) const {
    // Peeking leaves the device at its position, so the reader below still sees the data from the
    // start.
    const QByteArray start = device.peek(headerBytes);
    const auto* first = reinterpret_cast<const std::uint8_t*>(start.constData());
    if (auto header = readImageHeader(std::span(first, std::size_t(start.size())))) {
        if (!fitsDecodeLimit(header->width, header->height, byteLimit_)) {
            return ImageRead::unreadable();
        }
    }
    QImageReader reader(&device, format);
    reader.setAutoTransform(true);
    // Qt counts this limit in whole megabytes and takes 0 as no limit, hence the rounding up:
    // 33,177,600 bytes become 32. The cap keeps the value within an int.
    reader.setAllocationLimit(int(std::min<std::uint64_t>((byteLimit_ + (1 << 20) - 1) >> 20, 1 << 30)));
    if (!reader.canRead()) {
        return ImageRead::unreadable();
    }
    // SVG and formats our header reading does not know declare their size here.
    const QSize declared = reader.size();
    if (declared.isValid() && !fitsDecodeLimit(std::uint64_t(std::max(declared.width(), 0)),
                                               std::uint64_t(std::max(declared.height(), 0)), byteLimit_)) {
        return ImageRead::unreadable();
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return ImageRead::unreadable();
    }
    // Opaque images stay without alpha: converting 33 MB of a 4K mock-up costs time for nothing.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) {
        // Afterwards the pixels are in one of two 32-bit formats, matching the 4 bytes
        // limitForScreens counts.
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    return ImageRead::of(std::make_shared<QtOverlayImage>(std::move(image)));
}

}  // namespace kalbex
