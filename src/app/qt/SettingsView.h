#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/qt/CompositorBinding.h"
#include "app/qt/ObservedState.h"
#include "app/qt/ShortcutRecorder.h"
#include "platform/Services.h"
#include "preferences/XdgAutostart.h"

class QLabel;

namespace kalbex {

class SectionButton;

// What the settings view needs besides the controller.
struct SettingsViewParts {
    std::shared_ptr<SoftwareUpdating> updater;
    // Felt at each new step of the tolerance slider.
    std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback;
    ShortcutRecorder::KeyTranslator virtualKey;
    // "Launch at login", and the program the autostart entry starts; no switch without it.
    std::shared_ptr<XdgAutostart> autostart;
    QString program;
    // The build's version, empty when unknown.
    QString version;
    // Closes whatever shows the view (before an update check).
    std::function<void()> closeSettings;
    // Ends the program (the quit button).
    std::function<void()> quit;
    // Where the compositor's own binding starts a pass (the shortcut service does not register it
    // itself): the compositors whose configuration line stands in for the "Start measuring"
    // recorder, and the clipboard the line is copied to. Empty where the recorder stays.
    std::vector<Compositor> compositorBinding;
    std::shared_ptr<ClipboardWriting> clipboard;
};

// The settings: a tab bar over four sections (General, Appearance, Shortcuts, About), the
// session's message above the section and the preferences' error below it. The section shown is
// the controller's `settingsSection`, so it survives closing and reopening. Holds the controller
// weakly; the height follows the section shown, the width is fixed.
class SettingsView : public QWidget {
  public:
    inline static const std::array<QString, 4> sectionTitles = {
        QStringLiteral("General"), QStringLiteral("Appearance"), QStringLiteral("Shortcuts"),
        QStringLiteral("About")};

    SettingsView(std::weak_ptr<SettingsPort> controller, SettingsViewParts parts, QWidget* parent = nullptr);

    // Told after the view's preferred size may have changed (another section, a message).
    void setOnLayoutChanged(std::function<void()> changed) { onLayoutChanged_ = std::move(changed); }
    // The height the view takes at its fixed width.
    int preferredHeight() const;
    // The height it would take with its tallest section shown.
    int tallestHeight() const;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showSection();
    void showMessage();
    void showError();

    ObservedState state_;
    ShortcutRecorder::KeyTranslator virtualKey_;
    std::array<SectionButton*, 4> tabs_{};
    std::array<QWidget*, 4> sections_{};
    QWidget* message_ = nullptr;
    QLabel* messageText_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* quitRow_ = nullptr;
    std::function<void()> onLayoutChanged_;
};

}  // namespace kalbex
