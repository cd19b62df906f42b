#include "app/qt/ShortcutsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/qt/CapsuleButton.h"

namespace kalbex {

QString ShortcutsSection::title(Action action) {
    switch (action) {
        case Action::activate:
            return QStringLiteral("Start measuring");
        case Action::imageOverlay:
            return QStringLiteral("Image overlay");
        case Action::zoom:
            return QStringLiteral("Zoom");
        case Action::distance:
            return QStringLiteral("Distance");
        case Action::area:
            return QStringLiteral("Area");
        case Action::horizontalGuide:
            return QStringLiteral("Horizontal guide");
        case Action::verticalGuide:
            return QStringLiteral("Vertical guide");
        case Action::crosshair:
            return QStringLiteral("Crosshair");
        case Action::pin:
            return QStringLiteral("Keep measurement");
        case Action::copy:
            return QStringLiteral("Copy size");
        case Action::clear:
            return QStringLiteral("Clear measurements");
        case Action::delete_:
            return QStringLiteral("Delete selection");
        case Action::dismiss:
            return QStringLiteral("Finish or cancel");
    }
    return {};
}

ShortcutsSection::ShortcutsSection(std::weak_ptr<SettingsPort> controller,
                                   ShortcutRecorder::KeyTranslator virtualKey, QWidget* parent)
    : QWidget(parent), state_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    for (Action action : allActions) {
        auto* row = new QWidget(this);
        row->setMinimumHeight(26);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        auto* label = new QLabel(title(action), row);
        rowLayout->addWidget(label);
        rowLayout->addSpacing(4);
        rowLayout->addStretch(1);
        auto* recorder = new ShortcutRecorder(virtualKey, row);
        recorder->setObjectName(QStringLiteral("settings.shortcut.") + QString::fromUtf8(rawValue(action)));
        recorder->setFixedSize(100, 24);
        recorder->setAccessibleDescription(title(action));
        // The callbacks may outlive this section by a moment (a recorder told at its destruction),
        // so they hold nothing of it.
        recorder->setOnRecord([controller, action](const KeyBinding& binding) {
            if (auto c = controller.lock()) {
                c->preferences().assign(binding, action);
            }
        });
        // The global shortcut would take its own keys before the recorder sees them.
        recorder->setOnRecordingChanged([controller](bool recording) {
            if (auto c = controller.lock()) {
                recording ? c->suspendShortcut() : c->resumeShortcut();
            }
        });
        rowLayout->addWidget(recorder, 0, Qt::AlignVCenter);
        layout->addWidget(row);
        recorders_.push_back(recorder);
    }

    layout->addSpacing(6);
    auto* restore = new CapsuleButton(QStringLiteral("Restore defaults"), this);
    restore->setObjectName(QStringLiteral("settings.restoreDefaults"));
    connect(restore, &QAbstractButton::clicked, this, [this] {
        if (auto c = state_.controller()) {
            c->preferences().update([](PreferenceValues& v) { v.shortcuts = defaultShortcuts(); });
        }
    });
    layout->addWidget(restore, 0, Qt::AlignLeft);

    if (auto c = state_.controller()) {
        state_.observe(c->preferences().valuesChanged(), [this] { showValues(); });
    }
    showValues();
}

void ShortcutsSection::showValues() {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    const Shortcuts& shortcuts = c->preferences().values().shortcuts;
    for (std::size_t i = 0; i < allActions.size(); ++i) {
        auto it = shortcuts.find(rawValue(allActions[i]));
        recorders_[i]->setBinding(it == shortcuts.end() ? std::nullopt
                                                        : std::optional<KeyBinding>(it->second));
    }
}

}  // namespace kalbex
