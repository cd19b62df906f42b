#include "app/qt/ShortcutRecorder.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "core/Keys.h"
#include "platform/qt/KeyFlags.h"

namespace kalbex {

namespace {

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

// The key's own text without Ctrl, Alt and Super, which turn letters into control characters:
// the symbol Qt names the key with ("K" with Ctrl held, "!" with Shift), or for keys without one
// their name ("F5", "Tab").
std::string charactersIgnoringModifiers(const QKeyEvent& event) {
    const int key = event.key();
    QString text;
    if (const auto symbol = char32_t(key); key > 0 && key < Qt::Key_Escape && QChar::isPrint(symbol)) {
        text = QString::fromUcs4(&symbol, 1);
    } else if (key != 0 && key != Qt::Key_unknown) {
        text = QKeySequence(key).toString(QKeySequence::NativeText);
    }
    return text.toStdString();
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(KeyTranslator virtualKey, QWidget* parent)
    : CapsuleButton(unsetTitle, parent), virtualKey_(std::move(virtualKey)) {
    connect(this, &QPushButton::clicked, this, [this] { record(); });
}

ShortcutRecorder::~ShortcutRecorder() {
    // Closing the settings mid-recording must give the global shortcut back.
    if (recording_ && onRecordingChanged_) {
        onRecordingChanged_(false);
    }
}

void ShortcutRecorder::setBinding(std::optional<KeyBinding> binding) {
    binding_ = std::move(binding);
    if (!recording_) {
        showBinding();
    }
}

void ShortcutRecorder::showBinding() {
    setText(binding_ ? QString::fromStdString(linuxDisplayText(*binding_)) : unsetTitle);
    setToolTip(binding_ ? text() : QString());
}

void ShortcutRecorder::record() {
    if (recording_) {
        return;
    }
    recording_ = true;
    setText(recordingTitle);
    setFocus(Qt::OtherFocusReason);
    if (onRecordingChanged_) {
        onRecordingChanged_(true);
    }
}

void ShortcutRecorder::finish() {
    if (!recording_) {
        return;
    }
    recording_ = false;
    showBinding();
    if (onRecordingChanged_) {
        onRecordingChanged_(false);
    }
}

bool ShortcutRecorder::event(QEvent* event) {
    if (recording_) {
        // Every key, Tab and application shortcuts included, belongs to the recording.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return CapsuleButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        CapsuleButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A modifier alone is the start of a combination.
    if (isModifierKey(event->key())) {
        return;
    }
    recording_ = false;
    const std::optional<std::uint16_t> keyCode =
        virtualKey_ ? virtualKey_(event->nativeScanCode()) : std::nullopt;
    const bool escape = keyCode ? *keyCode == key::escape : event->key() == Qt::Key_Escape;
    // A key without a key code could never match during a pass, so it is not recorded.
    if (keyCode && !escape && onRecord_) {
        onRecord_(
            recordBinding(*keyCode, charactersIgnoringModifiers(*event), modifierFlags(event->modifiers())));
    }
    showBinding();
    clearFocus();
    if (onRecordingChanged_) {
        onRecordingChanged_(false);
    }
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    finish();
    CapsuleButton::focusOutEvent(event);
}

}  // namespace kalbex
