#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/qt/CompositorBinding.h"
#include "app/qt/ObservedState.h"
#include "app/qt/ShortcutRecorder.h"
#include "platform/Services.h"

class QLabel;

namespace kalbex {

// One recorder per action, in declaration order, and the button that restores the defaults.
// Refusals reach the user as the preferences' error, which the settings show under the section.
// Where the compositor's own binding starts a pass, "Start measuring" has no recorder: it shows the
// line that binds the stored combination in the compositor's configuration, with a button that
// copies it; the other actions keep their recorders (they act inside a pass).
class ShortcutsSection : public QWidget {
  public:
    // `compositorBinding` empty: every action has a recorder.
    ShortcutsSection(std::weak_ptr<SettingsPort> controller, ShortcutRecorder::KeyTranslator virtualKey,
                     std::vector<Compositor> compositorBinding, std::shared_ptr<ClipboardWriting> clipboard,
                     QWidget* parent = nullptr);

    // The action's name in the settings ("Start measuring"), which differs from the one in messages.
    static QString title(Action action);

  private:
    // One compositor's line, its "Copy" button and, among several, its name.
    struct BindingLine {
        Compositor compositor;
        QLabel* text = nullptr;
        QWidget* copy = nullptr;
        QWidget* name = nullptr;
    };

    QWidget* makeBindingLines(std::vector<Compositor> compositors,
                              std::shared_ptr<ClipboardWriting> clipboard);
    void showValues();

    ObservedState state_;
    std::vector<ShortcutRecorder*> recorders_;  // in the order of allActions; none for a bound line
    QLabel* activateKeys_ = nullptr;
    QLabel* bindingCaption_ = nullptr;
    std::vector<BindingLine> bindingLines_;
};

}  // namespace kalbex
