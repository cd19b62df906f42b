/*
 * Reads a reference image from the clipboard or from a chosen file and hands it back as an
 * ImageRead: nothing, unreadable or an image. Encoded bytes and files both go through
 * BoundedImageDecoder with the limit for the screens, while a ready Qt image from the clipboard is
 * only converted. Failures to open or decode are reported to the diagnostics; an empty clipboard
 * or a cancelled dialog is not a failure and stays silent.
 */
#include "images/qt/QtOverlayImageReader.h"

#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "core/Diagnostics.h"
#include "images/qt/BoundedImageDecoder.h"
#include "images/qt/QtOverlayImage.h"

namespace kalbex {

namespace {

void report(const QString& what) {
    diagnose(what.toStdString());
}

}  // namespace

// PNG wins wherever it stands in the list: text/html, image/jpeg, image/png gives image/png.
// Without it, the first image type that has a Qt reader is taken, so the order of the offer
// decides.
QString QtOverlayImageReader::imageType(const QStringList& types) {
    if (types.contains(QStringLiteral("image/png"))) {
        return QStringLiteral("image/png");
    }
    for (const QString& type : types) {
        if (type.startsWith(QStringLiteral("image/")) &&
            !QImageReader::imageFormatsForMimeType(type.toLatin1()).isEmpty()) {
            return type;
        }
    }
    return {};
}

ImageRead QtOverlayImageReader::decode(const QByteArray& bytes, const QString& type) {
    // A type without a known format yields an empty format name rather than an error.
    const QByteArray format = QImageReader::imageFormatsForMimeType(type.toLatin1()).value(0);
    ImageRead read = BoundedImageDecoder(BoundedImageDecoder::limitForScreens()).decode(bytes, format);
    if (read.outcome == ImageRead::Outcome::unreadable) {
        report(QStringLiteral("the clipboard's %1 could not be decoded").arg(type));
    }
    return read;
}

ImageRead QtOverlayImageReader::readClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        return ImageRead::nothing();
    }
    const QString type = imageType(data->formats());
    if (type.isEmpty()) {
        // An image this program put there itself comes as a Qt image, not as bytes.
        if (data->hasImage()) {
            QImage image = qvariant_cast<QImage>(data->imageData());
            if (image.isNull()) {
                return ImageRead::unreadable();
            }
            // Brought into the premultiplied format, so the image is held the same way whatever
            // format the clipboard's had.
            return ImageRead::of(
                std::make_shared<QtOverlayImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        }
        return ImageRead::nothing();
    }
    return decode(data->data(type), type);
}

// Blocks in the dialog's own event loop until the user decides, so other events of the program are
// handled meanwhile.
ImageRead QtOverlayImageReader::chooseImageFile() {
    QFileDialog dialog(nullptr, QStringLiteral("Choose an Image"));
    // Qt's own dialog is needed because the window flags and the keyboard grab below act on a Qt
    // window.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.svg)"),
                           QStringLiteral("All files (*)")});
    // Above the overlays and the images, which the window manager does not stack: the dialog
    // places itself and takes the keyboard with a grab of its own.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    dialog.resize(760, 480);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        QRect r = dialog.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        dialog.move(r.topLeft());
    }
    // Guarded, because the widget that holds the keyboard may be destroyed while the dialog's loop
    // runs.
    QPointer<QWidget> grabber = QWidget::keyboardGrabber();
    if (grabber) {
        grabber->releaseKeyboard();
    }
    // Runs once exec() has started its loop and the dialog has a native window; before that there
    // is no window handle to set the grab on. With the dialog as context, the call is dropped if
    // the dialog goes first.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        if (QWindow* window = dialog.windowHandle()) {
            window->setKeyboardGrabEnabled(true);
        }
        dialog.activateWindow();
    });
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The dialog gives up its grab and disappears before the earlier widget takes the keyboard
    // back. This happens after a cancel too, so it must stay ahead of the early return.
    if (QWindow* window = dialog.windowHandle()) {
        window->setKeyboardGrabEnabled(false);
    }
    dialog.hide();
    if (grabber) {
        grabber->grabKeyboard();
    }
    if (!chosen) {
        return ImageRead::nothing();
    }
    const QString path = dialog.selectedFiles().front();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));
        return ImageRead::unreadable();
    }
    // Unlike for the clipboard, no format is passed along with the file.
    ImageRead read = BoundedImageDecoder(BoundedImageDecoder::limitForScreens()).decode(file);
    if (read.outcome == ImageRead::Outcome::unreadable) {
        report(QStringLiteral("%1 could not be decoded").arg(path));
    }
    return read;
}

}  // namespace kalbex
