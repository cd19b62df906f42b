#pragma once

#include <QImage>

#include "images/OverlayImageReading.h"

namespace kalbex {

// A decoded reference image: premultiplied ARGB pixels, or RGB ones for an opaque image.
class QtOverlayImage : public OverlayImage {
  public:
    explicit QtOverlayImage(QImage image) : image_(std::move(image)) {}
    Size size() const override { return {double(image_.width()), double(image_.height())}; }
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

}  // namespace kalbex
