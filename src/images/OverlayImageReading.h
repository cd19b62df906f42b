#pragma once

#include <functional>
#include <memory>

#include "core/Geometry.h"

namespace kalbex {

// A decoded reference image as the logic sees it: only its size. The platform side keeps the pixels.
class OverlayImage {
  public:
    virtual ~OverlayImage() = default;
    // In points: one image pixel is one point, as for an image without a resolution of its own.
    virtual Size size() const = 0;
};

// What a read from the clipboard or a file gave.
struct ImageRead {
    enum class Outcome {
        none,        // nothing to read: an empty clipboard, a cancelled file choice
        unreadable,  // there was something, but no image could be made of it
        image,
    };
    Outcome outcome = Outcome::none;
    std::shared_ptr<const OverlayImage> image;

    static ImageRead nothing() { return {}; }
    static ImageRead unreadable() { return {Outcome::unreadable, nullptr}; }
    static ImageRead of(std::shared_ptr<const OverlayImage> image) {
        return {Outcome::image, std::move(image)};
    }
};

// Where reference images come from. Main thread only; the file choice runs modally.
class OverlayImageReading {
  public:
    virtual ~OverlayImageReading() = default;
    // Hands the first image on the clipboard to `done` on the main thread: at once, or later where
    // another program serves the clipboard through a pipe. `done` is never called once the reader
    // is gone.
    virtual void readClipboardImage(std::function<void(ImageRead)> done) = 0;
    // Lets the user choose one image file and loads it.
    virtual ImageRead chooseImageFile() = 0;
};

}  // namespace kalbex
