#pragma once

#include <functional>

#include "images/OverlayImageReading.h"

namespace kalbex {

// Reference images from the desktop clipboard and from a file chosen in Qt's file dialog, decoded
// within the limit of BoundedImageDecoder.
class QtOverlayImageReader : public OverlayImageReading {
  public:
    ImageRead readClipboardImage() override;
    ImageRead chooseImageFile() override;
};

}  // namespace kalbex
