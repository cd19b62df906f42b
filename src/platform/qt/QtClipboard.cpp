/*
 * Hands Qt a new data object holding only the text; the clipboard takes ownership, so nothing
 * deletes it here.
 */
#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kalbex {

void QtClipboard::writeText(const std::string& text) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace kalbex
