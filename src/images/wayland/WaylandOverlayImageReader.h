#pragma once

#include <functional>
#include <memory>

#include "images/OverlayImageReading.h"

namespace kalbex {

class WaylandClipboard;

// Reference images from the Wayland clipboard, read through a pipe that the event loop serves (the
// program that owns the clipboard may be slow, or send too much: the read has a deadline and a
// byte cap), and from a file chosen in Qt's file dialog; both decoded within BoundedImageDecoder's
// limit. While the dialog is open the overlays lend it the keyboard.
class WaylandOverlayImageReader : public OverlayImageReading {
  public:
    WaylandOverlayImageReader(std::weak_ptr<WaylandClipboard> clipboard,
                              std::function<void(bool)> lendKeyboard);
    ~WaylandOverlayImageReader() override;

    void readClipboardImage(std::function<void(ImageRead)> done) override;
    ImageRead chooseImageFile() override;

  private:
    std::weak_ptr<WaylandClipboard> clipboard_;
    std::function<void(bool)> lendKeyboard_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kalbex
