#include "images/wayland/WaylandOverlayImageReader.h"

#include <chrono>

#include "core/Diagnostics.h"
#include "images/qt/BoundedImageDecoder.h"
#include "images/qt/QtOverlayImageReader.h"
#include "platform/wayland/WaylandClipboard.h"

namespace kalbex {

namespace {

using namespace std::chrono_literals;

// As long as Qt waits for the owner of the X11 clipboard.
constexpr auto readDeadline = 5s;

}  // namespace

WaylandOverlayImageReader::WaylandOverlayImageReader(std::weak_ptr<WaylandClipboard> clipboard,
                                                     std::function<void(bool)> lendKeyboard)
    : clipboard_(std::move(clipboard)), lendKeyboard_(std::move(lendKeyboard)) {}

WaylandOverlayImageReader::~WaylandOverlayImageReader() = default;

void WaylandOverlayImageReader::readClipboardImage(std::function<void(ImageRead)> done) {
    auto clipboard = clipboard_.lock();
    if (!clipboard) {
        done(ImageRead::nothing());
        return;
    }
    QStringList types;
    for (const std::string& type : clipboard->types()) {
        types << QString::fromStdString(type);
    }
    const QString type = QtOverlayImageReader::imageType(types);
    if (type.isEmpty()) {
        done(ImageRead::nothing());
        return;
    }
    // No encoded image worth decoding is larger than the pixels the decoder would allow.
    const std::uint64_t limit = BoundedImageDecoder::limitForScreens() + (1u << 20);
    clipboard->read(
        type.toStdString(), std::size_t(limit), readDeadline,
        [alive = std::weak_ptr<int>(alive_), type, done = std::move(done)](WaylandClipboard::Read read) {
            if (alive.expired()) {
                return;
            }
            if (read.failure) {
                diagnose("the clipboard's " + type.toStdString() + " could not be read: " + *read.failure);
                done(ImageRead::unreadable());
                return;
            }
            done(QtOverlayImageReader::decode(QByteArray(read.bytes.data(), qsizetype(read.bytes.size())),
                                              type));
        });
}

ImageRead WaylandOverlayImageReader::chooseImageFile() {
    // The overlays keep the keys during a pass: the dialog, a window of Qt's, gets them meanwhile.
    if (lendKeyboard_) {
        lendKeyboard_(true);
    }
    ImageRead read = QtOverlayImageReader().chooseImageFile();
    if (lendKeyboard_) {
        lendKeyboard_(false);
    }
    return read;
}

}  // namespace kalbex
