#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "images/OverlayImageReading.h"

namespace kalbex {

// Reference images from the desktop clipboard and from a file chosen in Qt's file dialog, decoded
// within the limit of BoundedImageDecoder.
class QtOverlayImageReader : public OverlayImageReading {
  public:
    void readClipboardImage(std::function<void(ImageRead)> done) override { done(readClipboard()); }
    ImageRead chooseImageFile() override;

    // Of the types the clipboard offers, the image type to read: PNG first, else one Qt decodes;
    // empty for none.
    static QString imageType(const QStringList& types);
    // The clipboard's bytes of that type, decoded within BoundedImageDecoder's limit for the screens.
    static ImageRead decode(const QByteArray& bytes, const QString& type);

  private:
    // Through Qt, which waits for the clipboard's owner on X11.
    static ImageRead readClipboard();
};

}  // namespace kalbex
