#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/qt/ObservedState.h"
#include "app/qt/ShortcutRecorder.h"

namespace kalbex {

// One recorder per action, in declaration order, and the button that restores the defaults.
// Refusals reach the user as the preferences' error, which the settings show under the section.
class ShortcutsSection : public QWidget {
  public:
    ShortcutsSection(std::weak_ptr<SettingsPort> controller, ShortcutRecorder::KeyTranslator virtualKey,
                     QWidget* parent = nullptr);

    // The action's name in the settings ("Start measuring"), which differs from the one in messages.
    static QString title(Action action);

  private:
    void showValues();

    ObservedState state_;
    std::vector<ShortcutRecorder*> recorders_;  // in the order of allActions
};

}  // namespace kalbex
