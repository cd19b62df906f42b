#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/qt/CapsuleButton.h"
#include "preferences/KeyBinding.h"

namespace kalbex {

// A button that shows a key binding and records a new one: a click makes it wait for a key press
// ("Press keys…"), the press is handed to `onRecord` as a binding, Escape cancels, and losing the
// keyboard focus ends the wait without recording anything. The binding it shows changes only
// through setBinding, so a refused combination leaves the previous one on the button.
class ShortcutRecorder : public CapsuleButton {
  public:
    // The platform's native scan code of a key as the logic's key code; absent for keys it does
    // not know, which cannot be recorded.
    using KeyTranslator = std::function<std::optional<std::uint16_t>(std::uint32_t nativeScanCode)>;

    inline static const QString unsetTitle = QStringLiteral("Set shortcut");
    inline static const QString recordingTitle = QStringLiteral("Press keys…");

    explicit ShortcutRecorder(KeyTranslator virtualKey, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    void setBinding(std::optional<KeyBinding> binding);
    const std::optional<KeyBinding>& binding() const { return binding_; }
    void setOnRecord(std::function<void(const KeyBinding&)> onRecord) { onRecord_ = std::move(onRecord); }
    // Told true when a recording starts and false when it ends, however it ends.
    void setOnRecordingChanged(std::function<void(bool)> changed) {
        onRecordingChanged_ = std::move(changed);
    }
    bool recording() const { return recording_; }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool highlighted() const override { return recording_; }

  private:
    void record();
    void finish();
    void showBinding();

    KeyTranslator virtualKey_;
    std::optional<KeyBinding> binding_;
    std::function<void(const KeyBinding&)> onRecord_;
    std::function<void(bool)> onRecordingChanged_;
    bool recording_ = false;
};

}  // namespace kalbex
