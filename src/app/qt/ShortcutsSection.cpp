/*
 * Builds the shortcut rows of the settings and keeps them in step with the stored preferences. The
 * constructor creates the widgets first, then observes the preferences' values and calls
 * showValues, which writes the stored bindings into the rows. A recorded key travels the other
 * way: the recorder's callback assigns it in the preferences through the weakly held controller,
 * and the observer brings the result back to the row. Where compositors are given,
 * makeBindingLines adds their configuration lines, which showValues rewrites as well.
 */
#include "app/qt/ShortcutsSection.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/qt/CapsuleButton.h"
#include "app/qt/SettingsStyle.h"

namespace kalbex {

namespace {

// Left and right margin of a CodeLine. setLine subtracts it twice from the section's width, so the
// margins and the wrapping have to use the same value.
constexpr int codeMargin = 6;

// A line of configuration: fixed-width text on a faint rounded field, the width of the section. A
// line too long for it breaks at its spaces only (Qt's word wrap would break "--activate" after a
// hyphen), so what is read is what goes into the file; "Copy" takes the line whole.
class CodeLine : public QLabel {
  public:
    explicit CodeLine(QWidget* parent) : QLabel(parent) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        // setLine measures words with this font, so it is set before any line arrives.
        setFont(mono);
        setContentsMargins(codeMargin, 4, codeMargin, 4);
    }

    // Fills the rows greedily: a word joins the last row while row, space and word still fit, and
    // otherwise opens a new one. A word wider than the field gets a row of its own and is not
    // split. With room for ten characters, "bind = a exec" becomes "bind = a" and "exec".
    void setLine(const QString& line) {
        const int width = settings::contentWidth - 2 * codeMargin;
        QStringList rows;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            if (!rows.isEmpty() &&
                fontMetrics().horizontalAdvance(rows.back() + QLatin1Char(' ') + word) <= width) {
                rows.back() += QLatin1Char(' ') + word;
            } else {
                rows.push_back(word);
            }
        }
        setText(rows.join(QLatin1Char('\n')));
        // The label's text now contains line breaks, so assistive technology and the "Copy" button
        // get the unbroken line instead.
        setAccessibleName(line);
        line_ = line;
    }
    const QString& line() const { return line_; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter lives in its own block because it must be finished before QLabel opens
            // another one on the same widget. The field is drawn first so that the text lands on
            // top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(settings::primary(*this, 0.14), 1));
            painter.setBrush(settings::primary(*this, 0.05));
            // Half a pixel of inset keeps the one-pixel outline inside the widget and on whole
            // pixels.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        QLabel::paintEvent(event);
    }

  private:
    QString line_;
};

QLabel* smallText(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(settings::font(11));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, settings::secondary(*label));
    label->setPalette(palette);
    return label;
}

// Names the line's label; its button takes the same name with ".copy" appended, so both can be
// found from the compositor alone.
QString objectNameOf(Compositor compositor) {
    return QStringLiteral("settings.binding.") + QString::fromStdString(compositorName(compositor)).toLower();
}

constexpr int copiedFor = 1500;  // ms

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out an action added
// without a title. The empty string after it is reached only by a value outside the cases.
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
                                   ShortcutRecorder::KeyTranslator virtualKey,
                                   std::vector<Compositor> compositorBinding,
                                   std::shared_ptr<ClipboardWriting> clipboard, QWidget* parent)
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
        // compositorBinding is moved from inside this branch, so the branch relies on the activate
        // action coming up only once in allActions.
        if (action == Action::activate && !compositorBinding.empty()) {
            // The combination is the compositor's to take: it is shown, and bound there.
            activateKeys_ = new QLabel(row);
            activateKeys_->setObjectName(QStringLiteral("settings.shortcut.activate.keys"));
            activateKeys_->setFixedHeight(24);
            activateKeys_->setAccessibleDescription(title(action));
            rowLayout->addWidget(activateKeys_, 0, Qt::AlignVCenter);
            layout->addWidget(row);
            layout->addWidget(makeBindingLines(std::move(compositorBinding), std::move(clipboard)));
            // The empty slot keeps recorders_ aligned with allActions, since showValues uses one
            // index for both.
            recorders_.push_back(nullptr);
            continue;
        }
        auto* recorder = new ShortcutRecorder(virtualKey, row);
        recorder->setObjectName(QStringLiteral("settings.shortcut.") + QString::fromUtf8(rawValue(action)));
        recorder->setFixedSize(100, 24);
        recorder->setAccessibleDescription(title(action));
        // The callbacks may outlive this section by a moment (a recorder told at its destruction),
        // so they hold nothing of it.
        recorder->setOnRecord([controller, action](const KeyBinding& binding) {
            if (auto c = controller.lock()) {
                // Nothing is written to the recorder here. It shows a new combination only when
                // showValues passes it the stored one, so the button never displays a binding the
                // preferences did not take.
                c->preferences().assign(binding, action);
            }
        });
        // The global shortcut would take its own keys before the recorder sees them.
        recorder->setOnRecordingChanged([controller](bool recording) {
            if (auto c = controller.lock()) {
                // The recorder reports the end of a recording after it has handed over the
                // binding, so assign runs while the shortcut is still suspended and resumeShortcut
                // follows it.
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
    // With this section as the connection's context the lambda is dropped when the section is
    // destroyed, so unlike the recorders' callbacks it may use state_.
    connect(restore, &QAbstractButton::clicked, this, [this] {
        if (auto c = state_.controller()) {
            // Replaces the whole map, so actions the user changed and actions without a shortcut
            // both return to their defaults.
            c->preferences().update([](PreferenceValues& v) { v.shortcuts = defaultShortcuts(); });
        }
    });
    layout->addWidget(restore, 0, Qt::AlignLeft);

    if (auto c = state_.controller()) {
        // Observing comes after the loop because showValues indexes recorders_ for every action
        // and expects the caption and the lines to exist.
        state_.observe(c->preferences().valuesChanged(), [this] { showValues(); });
    }
    // Fills the rows for the first time. If the controller is already gone this does nothing, and
    // the recorders keep their unset title.
    showValues();
}

// Builds the caption and, for each compositor, a header with a "Copy" button above its CodeLine.
// The texts stay empty here; showValues fills them from bindingLines_. The list must not be empty,
// as a lone caption would end up in no layout.
QWidget* ShortcutsSection::makeBindingLines(std::vector<Compositor> compositors,
                                            std::shared_ptr<ClipboardWriting> clipboard) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settings.binding"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    bindingCaption_ = smallText(box);
    bindingCaption_->setObjectName(QStringLiteral("settings.binding.caption"));
    // One compositor: the caption heads its line. Several: each line is headed by its name.
    const bool several = compositors.size() > 1;
    if (several) {
        layout->addWidget(bindingCaption_);
    }
    for (Compositor compositor : compositors) {
        const QString name = QString::fromStdString(compositorName(compositor));
        auto* header = new QWidget(box);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(8);
        QLabel* title = bindingCaption_;
        if (several) {
            title = new QLabel(name, header);
            title->setFont(settings::font(11, QFont::DemiBold));
        } else {
            title->setParent(header);
        }
        // The stretch goes to the heading, which pushes "Copy" to the right edge.
        headerLayout->addWidget(title, 1, Qt::AlignBottom);
        auto* copy = new CapsuleButton(QStringLiteral("Copy"), header);
        copy->setObjectName(objectNameOf(compositor) + QStringLiteral(".copy"));
        copy->setAccessibleDescription(QStringLiteral("Copy the ") + name + QStringLiteral(" line"));
        headerLayout->addWidget(copy);
        layout->addWidget(header);
        auto* text = new CodeLine(box);
        text->setObjectName(objectNameOf(compositor));
        layout->addWidget(text);
        // The line is read at the click, so a combination changed since the row was built is
        // copied in its current form. The lambda shares ownership of the clipboard, which
        // therefore lives as long as the connection.
        connect(copy, &QAbstractButton::clicked, copy, [copy, text, clipboard] {
            if (clipboard) {
                clipboard->writeText(text->line().toStdString());
            }
            copy->setText(QStringLiteral("Copied"));
            // Tied to the button, so the timer does nothing if the settings close before the label
            // is due to change back.
            QTimer::singleShot(copiedFor, copy, [copy] { copy->setText(QStringLiteral("Copy")); });
        });
        // The name stays null for a single compositor: its heading is the caption, which has to
        // remain visible when showValues hides the names.
        bindingLines_.push_back({compositor, text, copy, several ? title : nullptr});
    }
    return box;
}

// Rewrites every row from the stored values, and can be called repeatedly. Holding c for the whole
// call keeps the controller alive while its preferences are read; without a controller the rows
// keep what they last showed.
void ShortcutsSection::showValues() {
    auto c = state_.controller();
    if (!c) {
        return;
    }
    const Shortcuts& shortcuts = c->preferences().values().shortcuts;
    auto bindingOf = [&](Action action) {
        auto it = shortcuts.find(rawValue(action));
        // An action missing from the map has no shortcut. The explicit optional gives both
        // branches of the conditional a common type.
        return it == shortcuts.end() ? std::nullopt : std::optional<KeyBinding>(it->second);
    };
    for (std::size_t i = 0; i < allActions.size(); ++i) {
        if (recorders_[i]) {
            // A recorder that is waiting for a key stores the binding but keeps its prompt until
            // the recording ends.
            recorders_[i]->setBinding(bindingOf(allActions[i]));
        }
    }
    // activateKeys_ and bindingCaption_ are created together, so past this check the caption
    // exists too.
    if (!activateKeys_) {
        return;
    }
    const std::optional<KeyBinding> activate = bindingOf(Action::activate);
    activateKeys_->setText(activate ? QString::fromStdString(linuxDisplayText(*activate))
                                    : QStringLiteral("Not set"));
    if (!activate) {
        // This row has no recorder to set a combination with, so the caption names the one that
        // "Restore defaults" would bring. at() requires the defaults to contain the activate
        // action.
        const std::string fallback =
            linuxDisplayText(defaultShortcuts().at(std::string(rawValue(Action::activate))));
        bindingCaption_->setText(QStringLiteral("No shortcut starts measuring. “Restore defaults” sets ") +
                                 QString::fromStdString(fallback) + QStringLiteral("."));
    } else if (bindingLines_.size() == 1) {
        bindingCaption_->setText(QStringLiteral("Add this line to your ") +
                                 QString::fromStdString(compositorName(bindingLines_.front().compositor)) +
                                 QStringLiteral(" configuration:"));
    } else {
        bindingCaption_->setText(QStringLiteral("Add the line for your compositor to its configuration:"));
    }
    // Three outcomes for each line: without a combination, text, name and button are all hidden
    // and the caption stands alone; with one the compositor can express, all are shown; with one
    // it cannot, the text explains why and only "Copy" is hidden.
    for (const BindingLine& line : bindingLines_) {
        const std::optional<std::string> text =
            activate ? bindingLine(line.compositor, *activate) : std::nullopt;
        line.text->setVisible(activate.has_value());
        if (line.name) {
            line.name->setVisible(activate.has_value());
        }
        line.copy->setVisible(text.has_value());
        if (activate) {
            // The cast holds because makeBindingLines, which fills bindingLines_, stores a
            // CodeLine in each entry.
            static_cast<CodeLine*>(line.text)->setLine(
                text ? QString::fromStdString(*text)
                     : QString::fromStdString(compositorName(line.compositor)) +
                           QStringLiteral(" names keys by their symbol, and this key has none."));
        }
    }
}

}  // namespace kalbex
