// The settings over a controller with fake services: each section shows the preferences and writes
// through them, the recorders record, refuse and cancel, and the popup keeps or renews its view.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <ostream>

#include "app/qt/AboutSection.h"
#include "app/qt/ColorWell.h"
#include "app/qt/GeneralSection.h"
#include "app/qt/SettingsPopover.h"
#include "app/qt/SettingsStyle.h"
#include "app/qt/SettingsView.h"
#include "controller/ControllerFixture.h"
#include "core/KeyTable.h"
#include "platform/NullServices.h"

// Lets a failed comparison print readable text. GoogleTest finds the printer by argument-dependent
// lookup, so it has to sit in the namespace of QString, the global one, and not in kalbex.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kalbex {

// Sits in kalbex but outside the unnamed namespace, next to its type, for the same lookup. The
// stream is set back to decimal because std::hex would stay in force for whatever is printed next.
inline void PrintTo(const KeyBinding& b, std::ostream* os) {
    *os << "{key " << b.key << ", modifiers 0x" << std::hex << b.modifiers << std::dec << ", \"" << b.label
        << "\"}";
}

namespace {

// X keycodes of the keys the tests press (evdev scan code + 8).
constexpr quint32 xD = 40, xF = 41, xI = 31, xK = 45, xSpace = 65, xEscape = 9;

// An updater that can check and writes the check into the caller's log. Sharing one log with the
// close and quit callbacks is what makes the order of the calls testable.
class RecordingUpdater : public SoftwareUpdating {
  public:
    explicit RecordingUpdater(std::vector<std::string>& log) : log_(log) {}
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { log_.push_back("check"); }

  private:
    // A reference, not a copy: the entries have to land in the fixture's own list.
    std::vector<std::string>& log_;
};

// Builds a SettingsView over the controller and fakes of the base fixture. Tests set up
// preferences or replace `updater` first, then call open(), then find widgets by object name and
// click them or send them keys. Results are read back from the preferences, the fakes and the log.
class SettingsViewTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        // The base goes first, because it provides the controller and the world that open() uses.
        ControllerTest::SetUp();
        // Fixes the default locale, so that texts formatted with it do not vary with the machine's
        // language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // With `compositorBinding`, as where the compositor binds the global shortcut.
    SettingsView& open(std::vector<Compositor> compositorBinding = {},
                       std::shared_ptr<ClipboardWriting> clipboard = nullptr) {
        SettingsViewParts parts;
        parts.compositorBinding = std::move(compositorBinding);
        parts.clipboard = std::move(clipboard);
        // Read at the moment of opening, so a test that wants another updater has to assign it
        // before open().
        parts.updater = updater;
        parts.toleranceFeedback = world->alignment;
        parts.virtualKey = keytable::virtualKey;
        parts.version = QStringLiteral("1.2.3");
        // The callbacks just record their names; nothing is closed or quit, and the test can go on
        // using the view.
        parts.closeSettings = [this] { log.push_back("close"); };
        parts.quit = [this] { log.push_back("quit"); };
        parts.autostart = autostart;
        parts.program = QStringLiteral("/opt/kalbex/kalbex");
        // On a second open() the new view is constructed before the assignment destroys the old
        // one, so for a moment two views watch the same controller. Widget pointers taken from the
        // first view are dangling afterwards.
        view = std::make_unique<SettingsView>(controller, std::move(parts));
        view->show();
        return *view;
    }

    // Object names are the contract between the view and these tests. A missing widget is reported
    // by name; EXPECT is used because ASSERT cannot return from a function with a result. To check
    // that a widget is absent, call findChild directly, since this helper would count the absence
    // as a failure.
    template <typename T = QWidget>
    T* find(const QString& name) {
        T* widget = view->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QAbstractButton* button(const QString& name) { return find<QAbstractButton>(name); }
    // Builds the name from the action's raw value, for example settings.shortcut.activate.
    QAbstractButton* recorder(Action action) {
        return button(QStringLiteral("settings.shortcut.") + QString::fromUtf8(rawValue(action)));
    }
    // Asks whether the widget would be visible if the view were, so the answer depends on the
    // sections' own hiding and not on the state of the window.
    bool shows(const QString& name) { return find(name)->isVisibleTo(view.get()); }

    static void press(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, quint32 xKeycode,
                      const QString& text = {}) {
        // The X keycode travels as the native scan code; the virtual key and native modifiers stay
        // 0. The view gets the translation function keytable::virtualKey, so the physical key has
        // to be right here, not just the Qt key.
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, xKeycode, 0, 0, text);
        // Delivered at once and straight to the target, so no window needs the real keyboard focus
        // and the effects can be checked on the next line.
        QApplication::sendEvent(target, &event);
    }

    // Clicks the action's recorder and presses one key combination.
    void record(Action action, int qtKey, Qt::KeyboardModifiers modifiers, quint32 xKeycode) {
        QAbstractButton* button = recorder(action);
        button->click();
        // Makes sure that recording has begun. On failure this leaves just the helper, without
        // sending the key; the test calling it carries on.
        ASSERT_EQ(button->text(), QStringLiteral("Press keys…"));
        press(button, qtKey, modifiers, xKeycode);
    }

    // Returns a reference to the current values. A test that compares before and after has to copy
    // what it needs first.
    const PreferenceValues& values() { return world->preferences->values(); }
    // Folds visibility and text into one value: nullopt means that the label is hidden, whatever
    // text it still holds.
    std::optional<std::string> errorShown() {
        auto* label = find<QLabel>(QStringLiteral("settings.error"));
        return label->isVisibleTo(view.get()) ? std::optional(label->text().toStdString()) : std::nullopt;
    }

    std::shared_ptr<SoftwareUpdating> updater = std::make_shared<DistributionUpdates>();
    // Has to stay above `autostart`, whose initializer reads this folder's path: members are
    // initialized in the order of declaration.
    QTemporaryDir config;
    std::shared_ptr<XdgAutostart> autostart = std::make_shared<XdgAutostart>(
        [folder = config.path().toStdString()](const std::string& name) -> std::optional<std::string> {
            // Answers for this one variable and reports others as unset, so the autostart entry is
            // written to the temporary folder and not to the user's real configuration.
            return name == "XDG_CONFIG_HOME" ? std::optional(folder) : std::nullopt;
        });
    std::vector<std::string> log;
    // Declared last and so destroyed first, while the log its callbacks write to still exists.
    std::unique_ptr<SettingsView> view;
};

// Guards the precondition of the tests that measure text or compare sizes: without the font a
// wrong layout would look like a fault of the view.
TEST(SettingsFont, DejaVuIsInstalledSoTextIsDrawnAtAll) {
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
}

// ---- Sections ----

TEST_F(SettingsViewTest, TabsChooseTheSectionKeptInTheController) {
    open();
    EXPECT_TRUE(button(QStringLiteral("settings.section.General"))->isChecked());
    EXPECT_TRUE(shows(QStringLiteral("settings.tolerance")));

    button(QStringLiteral("settings.section.Shortcuts"))->click();
    // The section is kept outside the view, in the controller, which is how a later view can open
    // on the same one.
    EXPECT_EQ(controller->settingsSection(), "Shortcuts");
    EXPECT_TRUE(button(QStringLiteral("settings.section.Shortcuts"))->isChecked());
    EXPECT_FALSE(button(QStringLiteral("settings.section.General"))->isChecked());
    EXPECT_TRUE(shows(QStringLiteral("settings.shortcut.activate")));
    EXPECT_FALSE(shows(QStringLiteral("settings.tolerance")));
    EXPECT_FALSE(shows(QStringLiteral("settings.quit"))) << "quit belongs to About only";

    // A click on the tab already shown keeps it (and lit).
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    EXPECT_TRUE(button(QStringLiteral("settings.section.Shortcuts"))->isChecked());

    button(QStringLiteral("settings.section.About"))->click();
    EXPECT_TRUE(shows(QStringLiteral("settings.appVersion")));
    EXPECT_TRUE(shows(QStringLiteral("settings.quit")));
    button(QStringLiteral("settings.quit"))->click();
    // Comparing the whole log also shows that quitting did not ask to close the settings as well.
    EXPECT_EQ(log, std::vector<std::string>{"quit"});
    EXPECT_EQ(find(QStringLiteral("settings.quit"))->accessibleName(), QStringLiteral("Quit Kalbex"));
}

TEST_F(SettingsViewTest, AnUnknownSectionShowsGeneralWithNoTabLit) {
    // Set before opening, so the view meets the unknown title while it is being built. The content
    // falls back to General, but the stored title is matched by no tab.
    controller->setSettingsSection("Colours");
    open();
    EXPECT_TRUE(shows(QStringLiteral("settings.tolerance")));
    for (const QString& title : SettingsView::sectionTitles) {
        EXPECT_FALSE(button(QStringLiteral("settings.section.") + title)->isChecked()) << title.toStdString();
    }
}

TEST_F(SettingsViewTest, TheSessionMessageAboveAndThePreferencesErrorBelowComeAndGo) {
    open();
    EXPECT_FALSE(shows(QStringLiteral("settings.captureError")));
    EXPECT_EQ(errorShown(), std::nullopt);

    // Two separate sources feed two separate labels: the session's message goes to the one for
    // capture errors, the preferences' error to the other. captureMessage puts the reason into a
    // full sentence, adding the beginning and the final stop checked below.
    session().setMessage(AppController::captureMessage("the screen's pixel format is not supported"));
    world->preferences->setError(Preferences::reservedKeysMessage);
    EXPECT_TRUE(shows(QStringLiteral("settings.captureError")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.captureError"))->text().toStdString(),
              "Unable to capture the screen: the screen's pixel format is not supported.");
    EXPECT_EQ(errorShown(), Preferences::reservedKeysMessage);

    // Changing sections keeps the error.
    button(QStringLiteral("settings.section.Appearance"))->click();
    EXPECT_EQ(errorShown(), Preferences::reservedKeysMessage);

    // Both are cleared while the view is open, so the labels have to follow the change and not
    // just their state at opening.
    session().setMessage(std::nullopt);
    world->preferences->setError(std::nullopt);
    EXPECT_FALSE(shows(QStringLiteral("settings.captureError")));
    EXPECT_EQ(errorShown(), std::nullopt);
}

TEST_F(SettingsViewTest, TheGlobalShortcutPressedInTheOpenSettingsStartsAPass) {
    // The open popup holds the keyboard, so the desktop's grab of the shortcut never sees it.
    open();
    // D alone is the key of the Distance tool, as the refusal test below shows, and must not start
    // a pass from here.
    press(view.get(), Qt::Key_D, Qt::NoModifier, xD, QStringLiteral("d"));
    EXPECT_FALSE(controller->activating());
    // The same physical key with the modifiers of the stored activation shortcut. Starting the
    // pass also closes the settings, exactly once.
    press(view.get(), Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier, xD);
    EXPECT_TRUE(controller->activating());
    EXPECT_EQ(world->settings->closes, 1);
}

// ---- General ----

TEST_F(SettingsViewTest, GeneralShowsTheUnitsAndToleranceAndWritesTheChosenUnits) {
    // Chosen before opening, so the widgets have to read the stored values when they are built.
    world->preferences->update([](PreferenceValues& v) {
        v.units = PixelUnits::backing;
        v.tolerance = 0.25;
    });
    open();
    QAbstractButton* logical = button(QStringLiteral("settings.units.logical"));
    QAbstractButton* backing = button(QStringLiteral("settings.units.backing"));
    EXPECT_TRUE(backing->isChecked());
    EXPECT_FALSE(logical->isChecked());
    // The slider counts whole percent while the preference is a fraction: 0.25 is shown as 25.
    EXPECT_EQ(find<QSlider>(QStringLiteral("settings.tolerance"))->value(), 25);
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.tolerance.value"))->text(), QStringLiteral("25%"));
    EXPECT_EQ(logical->accessibleName(), QStringLiteral("Screen points"));
    EXPECT_EQ(backing->accessibleDescription(),
              QStringLiteral("Measure pixels in the captured screen image."));

    // One click has to change both buttons as well as the preference, since the two units exclude
    // each other.
    logical->click();
    EXPECT_EQ(values().units, PixelUnits::logical);
    EXPECT_TRUE(logical->isChecked());
    EXPECT_FALSE(backing->isChecked());
    // Choosing the unit already chosen keeps it chosen.
    logical->click();
    EXPECT_TRUE(logical->isChecked());
    EXPECT_EQ(values().units, PixelUnits::logical);
}

TEST_F(SettingsViewTest, LaunchAtLoginWritesAndRemovesTheAutostartEntryAndShowsWhyItCannot) {
    open();
    auto* toggle = button(QStringLiteral("settings.launchAtLogin"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Launch at login"));
    toggle->click();
    EXPECT_TRUE(autostart->enabled());
    QFile entry(QString::fromStdString(autostart->path().string()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The newlines on both sides pin the whole line: a longer path or an added argument would not
    // match.
    EXPECT_TRUE(entry.readAll().contains("\nExec=/opt/kalbex/kalbex\n"));
    toggle->click();
    EXPECT_FALSE(autostart->enabled());
    EXPECT_FALSE(shows(QStringLiteral("settings.launchAtLogin.problem")));

    // A folder where the entry goes: the switch stays off and the reason is shown.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString((autostart->path() / "blocked").string())));
    // The entry's path is now a folder with something in it, so it cannot be opened as a file for
    // writing. The switch must show the real outcome, not the click.
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(shows(QStringLiteral("settings.launchAtLogin.problem")));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("settings.launchAtLogin.problem"))
                    ->text()
                    .contains(QString::fromStdString(autostart->path().string())));

    // Reopened, the switch reads the entry the desktop has.
    QDir(QString::fromStdString(autostart->path().string())).removeRecursively();
    // Written without going through the view, and for another program name: the new view takes its
    // state from the file, not from an earlier click.
    ASSERT_TRUE(autostart->setEnabled(true, "kalbex"));
    open();
    EXPECT_TRUE(button(QStringLiteral("settings.launchAtLogin"))->isChecked());
}

// The label and the value a screen reader speaks come by different routes, so both are compared
// with the same text for the same tolerance. The slider stays open throughout and follows the
// preference.
TEST_F(SettingsViewTest, TolerancePercentagesAreWholeAndReadOutAsShown) {
    struct Case {
        double tolerance;
        const char* text;
    } cases[] = {{0.01, "1%"}, {0.1, "10%"}, {0.6, "60%"}};
    open();
    auto* slider = find<QSlider>(QStringLiteral("settings.tolerance"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        world->preferences->update([&](PreferenceValues& v) { v.tolerance = c.tolerance; });
        EXPECT_EQ(find<QLabel>(QStringLiteral("settings.tolerance.value"))->text(),
                  QString::fromUtf8(c.text));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
        // Fatal, because the next lines use the pointer.
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf8(c.text));
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Edge tolerance"));
    }
}

TEST_F(SettingsViewTest, EachNewToleranceStepSavesOnceAndIsFeltOnce) {
    open();
    auto* slider = find<QSlider>(QStringLiteral("settings.tolerance"));
    // Counts are compared with this starting value, so saves made while setting up do not matter.
    const int saves = world->store->saves;

    slider->setValue(30);
    EXPECT_DOUBLE_EQ(values().tolerance, 0.3);
    // One step of the slider is one save and one pulse. A view that wrote back in answer to its
    // own change would raise these counts.
    EXPECT_EQ(world->store->saves, saves + 1);
    EXPECT_EQ(world->alignment->pulses, 1);

    // A tolerance between steps (as the keys of a pass leave it) is shown rounded, not rewritten.
    world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.1 + 0.05; });
    EXPECT_EQ(slider->value(), 15);
    EXPECT_DOUBLE_EQ(values().tolerance, 0.1 + 0.05);
    // The second save is the update made by the test itself. A third would mean that the slider
    // had written its rounded value back, which the comparison above is too tolerant to notice.
    EXPECT_EQ(world->store->saves, saves + 2);
    // Feedback belongs to moving the slider by hand; a change coming from the preferences gives
    // none.
    EXPECT_EQ(world->alignment->pulses, 1);
}

// ---- Appearance ----

TEST_F(SettingsViewTest, AppearanceTogglesFollowAndWriteThePreferences) {
    // Both are switched off before opening, so that unchecked buttons prove that the view reads
    // the preferences.
    world->preferences->update([](PreferenceValues& v) {
        v.showCursor = false;
        v.showLabels = false;
    });
    open();
    button(QStringLiteral("settings.section.Appearance"))->click();
    EXPECT_FALSE(button(QStringLiteral("settings.showCursor"))->isChecked());
    EXPECT_FALSE(button(QStringLiteral("settings.showLabels"))->isChecked());
    EXPECT_EQ(find(QStringLiteral("settings.showLabels"))->accessibleName(), QStringLiteral("Show sizes"));
    // Without sizes, their unit names and contrast have nothing to act on.
    EXPECT_FALSE(shows(QStringLiteral("settings.showUnits")));
    EXPECT_FALSE(shows(QStringLiteral("settings.autoContrast")));

    // Turning sizes on brings the dependent rows back in the open view, without changing section
    // or reopening.
    button(QStringLiteral("settings.showLabels"))->click();
    EXPECT_TRUE(values().showLabels);
    EXPECT_TRUE(shows(QStringLiteral("settings.showUnits")));
    EXPECT_TRUE(shows(QStringLiteral("settings.autoContrast")));
    // Hiding the row did not alter its value: it comes back still switched on.
    EXPECT_TRUE(button(QStringLiteral("settings.autoContrast"))->isChecked());

    button(QStringLiteral("settings.autoContrast"))->click();
    button(QStringLiteral("settings.showCursor"))->click();
    EXPECT_FALSE(values().autoContrast);
    EXPECT_TRUE(values().showCursor);
    // Not clicked in this test, so it shows that the toggles beside it write to their own fields.
    EXPECT_TRUE(values().showUnits);
}

TEST_F(SettingsViewTest, AChosenColourIsStoredComponentByComponentWithoutOpacity) {
    open();
    button(QStringLiteral("settings.section.Appearance"))->click();
    auto* well = find<ColorWell>(QStringLiteral("settings.lineColor"));
    EXPECT_EQ(well->color(), QColor::fromRgbF(0.99f, 0.27f, 0.3f));
    const int saves = world->store->saves;

    // The click opens a chooser without waiting for an answer; that is why the test can go on to
    // set a colour and accept it.
    well->click();
    QColorDialog* chooser = well->chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->testOption(QColorDialog::ShowAlphaChannel));
    // The alpha of 128 is there to be dropped: the well is compared below with the opaque colour.
    chooser->setCurrentColor(QColor(51, 102, 204, 128));
    chooser->accept();

    // Red, green and blue are written one after the other, each with its own save.
    EXPECT_EQ(world->store->saves, saves + 3);
    // The components are stored as fractions of 255: 51 / 255 = 0.2, 102 / 255 = 0.4 and 204 / 255
    // = 0.8. The margin covers the rounding inside QColor.
    EXPECT_NEAR(values().red, 0.2, 1e-3);
    EXPECT_NEAR(values().green, 0.4, 1e-3);
    EXPECT_NEAR(values().blue, 0.8, 1e-3);
    EXPECT_EQ(well->color(), QColor(51, 102, 204));
    // No event loop runs in the test, so a deletion that was put off until later has to be carried
    // out by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(well->chooser(), nullptr) << "the chooser closes with its answer";
}

// ---- Shortcuts ----

TEST_F(SettingsViewTest, ARecorderRecordsACombinationWhileTheGlobalShortcutIsReleased) {
    open();
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settings.binding")), nullptr)
        << "the program takes the shortcut itself: no compositor line";
    EXPECT_EQ(recorder(Action::activate)->text(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_EQ(recorder(Action::imageOverlay)->text(), QStringLiteral("Set shortcut"));

    recorder(Action::activate)->click();
    // Starting to record releases the global shortcut, so that pressing the current combination
    // reaches the recorder.
    EXPECT_EQ(world->shortcut->unregistrations, 1);
    EXPECT_FALSE(world->shortcut->action) << "its own keys would start a pass instead of being recorded";
    // Modifiers alone are the start of a combination, not one.
    press(recorder(Action::activate), Qt::Key_Control, Qt::ControlModifier, 37);
    EXPECT_EQ(recorder(Action::activate)->text(), QStringLiteral("Press keys…"));
    // With Ctrl held, the text of the event is a control character. The label has to become "K"
    // all the same, so it cannot simply be taken from that text.
    press(recorder(Action::activate), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, xK,
          QStringLiteral("\x0b"));

    // The 40 is the program's own code for K, translated from the X keycode 45. It is not the X
    // keycode 40, which is D in the constants above.
    const KeyBinding recorded{40, modifier::ctrl | modifier::alt, "K"};
    EXPECT_EQ(values().shortcuts.at("activate"), recorded);
    EXPECT_EQ(recorder(Action::activate)->text(), QStringLiteral("Ctrl+Alt+K"));
    // The new combination is registered, not the old one: the last registration has to carry the
    // key just recorded.
    EXPECT_EQ(world->shortcut->registrations.back(), (fakes::FakeShortcut::Registration{40, 0x900}));
    EXPECT_TRUE(world->shortcut->action) << "registered again once the recording ended";
    EXPECT_EQ(controller->registeredBinding(), recorded);
}

// One row for each reason to refuse: activation without a modifier, a reserved combination, a key
// that another tool has, and the combination of the activation shortcut. In each row the stored
// bindings, the recorder's text and the global shortcut must end up as they were, with the reason
// shown.
TEST_F(SettingsViewTest, RefusedCombinationsLeaveTheBindingAndSayWhyUnderTheSection) {
    struct Case {
        Action action;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        quint32 xKeycode;
        // The text the recorder had before and has to show again after the refusal.
        const char* before;
        std::string message;
    } cases[] = {
        {Action::activate, Qt::Key_F, Qt::NoModifier, xF, "Ctrl+Shift+D",
         "The global shortcut needs Ctrl, Alt, Super, or Shift."},
        {Action::pin, Qt::Key_Space, Qt::ControlModifier, xSpace, "P", Preferences::reservedKeysMessage},
        {Action::area, Qt::Key_D, Qt::NoModifier, xD, "A", "Already assigned to Distance."},
        {Action::copy, Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier, xD, "Ctrl+C",
         "Already assigned to Activate measurement."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fresh();
        open();
        button(QStringLiteral("settings.section.Shortcuts"))->click();
        // A copy on purpose: values() returns a reference, and comparing that with itself would
        // pass whatever happened.
        const Shortcuts before = values().shortcuts;
        record(c.action, c.qtKey, c.modifiers, c.xKeycode);
        EXPECT_EQ(values().shortcuts, before);
        EXPECT_EQ(recorder(c.action)->text(), QString::fromUtf8(c.before));
        EXPECT_EQ(errorShown(), c.message);
        EXPECT_TRUE(world->shortcut->action) << "the global shortcut is back";
    }
}

TEST_F(SettingsViewTest, EscapeOrLosingTheFocusEndsARecordingWithoutRecording) {
    open();
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    const int saves = world->store->saves;

    // Escape goes through the same path as a key to be recorded, but it ends the recording and is
    // not stored as a shortcut.
    record(Action::copy, Qt::Key_Escape, Qt::NoModifier, xEscape);
    EXPECT_EQ(recorder(Action::copy)->text(), QStringLiteral("Ctrl+C"));
    EXPECT_TRUE(world->shortcut->action);

    recorder(Action::zoom)->click();
    // A focus event is sent directly, so the test does not depend on the window system giving the
    // button the focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(recorder(Action::zoom), &focusOut);
    EXPECT_EQ(recorder(Action::zoom)->text(), QStringLiteral("Z"));
    EXPECT_TRUE(world->shortcut->action);
    // The next key is no longer recorded.
    press(recorder(Action::zoom), Qt::Key_K, Qt::NoModifier, xK, QStringLiteral("k"));
    // Had the recorder still been listening, K would have replaced this stored binding for Z.
    EXPECT_EQ(values().shortcuts.at("zoom"), (KeyBinding{6, 0, "Z"}));
    // Neither way of ending wrote the preferences, not even with unchanged values.
    EXPECT_EQ(world->store->saves, saves);
    EXPECT_EQ(errorShown(), std::nullopt);
}

TEST_F(SettingsViewTest, ClosingTheSettingsMidRecordingGivesTheGlobalShortcutBack) {
    open();
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    recorder(Action::activate)->click();
    ASSERT_FALSE(world->shortcut->action);
    // Destroys the view in the middle of a recording, with neither a key nor a loss of focus to
    // end it. The teardown itself has to register the shortcut again, or it would stay released.
    view.reset();
    EXPECT_TRUE(world->shortcut->action);
}

TEST_F(SettingsViewTest, RestoreDefaultsBringsBackTheTwelveBindingsAndKeepsTheError) {
    open();
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    // Two kinds of change to undo: a shortcut given to an action that had none, and a new
    // combination for one that had a default.
    record(Action::imageOverlay, Qt::Key_I, Qt::ControlModifier, xI);
    EXPECT_EQ(recorder(Action::imageOverlay)->text(), QStringLiteral("Ctrl+I"));
    record(Action::activate, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, xK);
    // Set after the recordings and just before the button, so this is the error that restoring has
    // to leave alone.
    world->preferences->setError("Already assigned to Distance.");

    button(QStringLiteral("settings.restoreDefaults"))->click();
    EXPECT_EQ(values().shortcuts, defaultShortcuts());
    // This action has no default, so restoring removes its binding again.
    EXPECT_EQ(recorder(Action::imageOverlay)->text(), QStringLiteral("Set shortcut"));
    EXPECT_EQ(recorder(Action::activate)->text(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_EQ(errorShown(), "Already assigned to Distance.");
}

// ---- Shortcuts where the compositor binds the global shortcut ----

TEST_F(SettingsViewTest, TheCompositorsLineStandsInForTheActivationRecorderAndFollowsTheStoredBinding) {
    auto clipboard = std::make_shared<fakes::FakeClipboard>();
    // Passing a compositor switches the section to its other form: a label with the keys and a
    // line to copy take the place of the recorder.
    open({Compositor::sway}, clipboard);
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    EXPECT_EQ(view->findChild<QAbstractButton*>(QStringLiteral("settings.shortcut.activate")), nullptr)
        << "no recorder for a combination the program cannot take";
    auto* keys = find<QLabel>(QStringLiteral("settings.shortcut.activate.keys"));
    auto* line = find<QLabel>(QStringLiteral("settings.binding.sway"));
    EXPECT_EQ(keys->text(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.binding.caption"))->text(),
              QStringLiteral("Add this line to your sway configuration:"));
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->text(), QStringLiteral("bindsym Shift+Ctrl+d exec kalbex --activate"));
    // Just the compositors passed to open() get a line.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("settings.binding.hyprland")), nullptr);

    QAbstractButton* copy = button(QStringLiteral("settings.binding.sway.copy"));
    copy->click();
    // The copied text is the plain configuration line, without the caption.
    EXPECT_EQ(clipboard->texts, std::vector<std::string>{"bindsym Shift+Ctrl+d exec kalbex --activate"});
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));

    // The tool keys act inside a pass, where the program has the keys: they keep their recorders.
    record(Action::zoom, Qt::Key_K, Qt::NoModifier, xK);
    EXPECT_EQ(values().shortcuts.at("zoom"), (KeyBinding{40, 0, "K"}));
    EXPECT_EQ(recorder(Action::zoom)->text(), QStringLiteral("K"));

    // A binding stored elsewhere (an X11 session shares the file) shows as it is.
    world->preferences->update([](PreferenceValues& v) {
        // Changes the binding behind the open view. The keys and the line are two spellings of it
        // and both have to follow: "Super" for the reader, "Mod4" in the line for sway.
        v.shortcuts["activate"] = {0x6F, modifier::super, "F12"};
    });
    EXPECT_EQ(keys->text(), QStringLiteral("Super+F12"));
    EXPECT_EQ(line->text(), QStringLiteral("bindsym Mod4+F12 exec kalbex --activate"));

    // None stored: nothing to bind, and the way back named.
    world->preferences->update([](PreferenceValues& v) { v.shortcuts.erase("activate"); });
    EXPECT_EQ(keys->text(), QStringLiteral("Not set"));
    EXPECT_FALSE(line->isVisibleTo(view.get()));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.binding.caption"))->text(),
              QStringLiteral("No shortcut starts measuring. “Restore defaults” sets Ctrl+Shift+D."));
    button(QStringLiteral("settings.restoreDefaults"))->click();
    // The same label as before is shown again, so the pointer taken at the start is still good:
    // the line is hidden and refilled, not rebuilt.
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->text(), QStringLiteral("bindsym Shift+Ctrl+d exec kalbex --activate"));
}

TEST_F(SettingsViewTest, WithNoCompositorRecognisedEachLineIsShownAndCopiedByItsOwnButton) {
    auto clipboard = std::make_shared<fakes::FakeClipboard>();
    // The three together are what the choice of compositors gives when the environment names none,
    // and they change the caption to one that leaves the choice to the reader.
    open({Compositor::sway, Compositor::hyprland, Compositor::river}, clipboard);
    button(QStringLiteral("settings.section.Shortcuts"))->click();
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.binding.caption"))->text(),
              QStringLiteral("Add the line for your compositor to its configuration:"));
    const std::pair<QString, std::string> lines[] = {
        {QStringLiteral("sway"), "bindsym Shift+Ctrl+d exec kalbex --activate"},
        {QStringLiteral("hyprland"), "bind = SHIFT CTRL, D, exec, kalbex --activate"},
        {QStringLiteral("river"), "riverctl map normal Shift+Control D spawn 'kalbex --activate'"},
    };
    // Grows by one line per click, and the clipboard's history has to equal it: each button copies
    // its own line, once.
    std::vector<std::string> copied;
    for (const auto& [name, text] : lines) {
        SCOPED_TRACE(name.toStdString());
        auto* line = find<QLabel>(QStringLiteral("settings.binding.") + name);
        // A line too long for the settings' width breaks at its spaces only, never inside a word
        // ("--activate"), and each of its rows fits.
        QString shown = line->text();
        // Turning the breaks back into spaces has to give the original line, which proves that
        // nothing was cut or added. This changes the local copy; the loop below reads the label
        // again with its breaks.
        EXPECT_EQ(shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString(), text);
        for (const QString& row : line->text().split(QLatin1Char('\n'))) {
            // Measured with the label's own font and inner width, so the check holds for whatever
            // width the settings have.
            EXPECT_LE(line->fontMetrics().horizontalAdvance(row), line->contentsRect().width())
                << row.toStdString();
        }
        button(QStringLiteral("settings.binding.") + name + QStringLiteral(".copy"))->click();
        copied.push_back(text);
        // Compared with the unbroken text: the breaks serve the display and must not reach the
        // clipboard.
        EXPECT_EQ(clipboard->texts, copied);
    }
}

// ---- About ----

TEST_F(SettingsViewTest, AboutShowsTheBuildVersionAndCannotCheckForUpdatesOnLinux) {
    open();
    button(QStringLiteral("settings.section.About"))->click();
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.appVersion"))->text(), QStringLiteral("Version 1.2.3"));
    QAbstractButton* check = button(QStringLiteral("settings.checkUpdates"));
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates…"));
    // The fixture's default updater, DistributionUpdates, offers no check, so the button is there
    // but disabled.
    EXPECT_FALSE(check->isEnabled());
    // An empty version shows a dash in place of the number.
    EXPECT_EQ(AboutSection::versionLine({}), QStringLiteral("Version —"));
}

TEST_F(SettingsViewTest, AnUpdateCheckClosesTheSettingsFirst) {
    // Replaced before open(), which hands the updater to the view.
    updater = std::make_shared<RecordingUpdater>(log);
    open();
    button(QStringLiteral("settings.section.About"))->click();
    button(QStringLiteral("settings.checkUpdates"))->click();
    // The order is the point: the settings are gone before the updater starts.
    EXPECT_EQ(log, (std::vector<std::string>{"close", "check"}));
}

// ---- The popup and the window ----

class SettingsPopoverTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Built anew for each test on the base fixture's world, without an anchor, so a test has
        // to set one before the popup can open.
        popover = std::make_unique<SettingsPopover>(std::make_shared<DistributionUpdates>(), world->alignment,
                                                    keytable::virtualKey);
    }

    // Declared before the popover and so destroyed after it, since the popover is given a pointer
    // to this icon.
    QSystemTrayIcon icon;
    std::unique_ptr<SettingsPopover> popover;
};

TEST_F(SettingsPopoverTest, EachOpeningBuildsAFreshViewAndShowingTwiceKeepsIt) {
    popover->show(*controller);
    EXPECT_FALSE(popover->isShown()) << "nothing to open next to";

    popover->setAnchor(&icon);
    popover->show(*controller);
    ASSERT_TRUE(popover->isShown());
    // A QPointer turns null when its object is deleted, which is how the test can later tell that
    // the old view is gone.
    QPointer<SettingsView> first = popover->view();
    ASSERT_NE(first, nullptr);
    popover->show(*controller);
    EXPECT_EQ(popover->view(), first.data());

    // The section chosen survives closing; the view does not.
    first->findChild<QAbstractButton*>(QStringLiteral("settings.section.About"))->click();
    popover->close();
    EXPECT_FALSE(popover->isShown());
    // The view is discarded by a postponed deletion. Without this call it would still exist at the
    // next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first, nullptr);
    popover->show(*controller);
    ASSERT_NE(popover->view(), nullptr);
    // About was chosen in the first view, and the second one shows it straight away because the
    // controller keeps the section.
    EXPECT_TRUE(popover->view()->findChild<QWidget*>(QStringLiteral("settings.appVersion"))->isVisible());
}

TEST_F(SettingsPopoverTest, EscapeClosesIt) {
    popover->setAnchor(&icon);
    popover->show(*controller);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    // Sent to the view, not to the window, because the view is what receives the keys while the
    // popup is open.
    QApplication::sendEvent(popover->view(), &escape);
    EXPECT_FALSE(popover->isShown());
}

TEST_F(SettingsPopoverTest, WithoutATrayPositionItOpensInTheBottomRightCornerAndFollowsItsSection) {
    popover->setAnchor(&icon);  // the offscreen desktop has no tray: its icon has no position
    popover->show(*controller);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* window = popover->window();
    // For a QRect, right() is left + width - 1 on both sides of the comparison, so the difference
    // is the true margin. On a 1920 wide area a popup of width 342 starts at 1570 and ends at
    // 1911, which is 1919 - 8.
    EXPECT_EQ(window->geometry().right(), area.right() - 8);
    EXPECT_EQ(window->geometry().bottom(), area.bottom() - 8);

    // A taller section grows the popup upwards, its bottom edge staying put.
    const int height = window->height();
    popover->view()->findChild<QAbstractButton*>(QStringLiteral("settings.section.Shortcuts"))->click();
    // Changing the section leaves layout work in the event queue. It has to run before the new
    // height can be read.
    QApplication::sendPostedEvents();
    EXPECT_GT(window->height(), height);
    // Growing without moving would push the lower edge past the margin, so the position has to be
    // worked out again with the height.
    EXPECT_EQ(window->geometry().bottom(), area.bottom() - 8);
    // The view fills the window except for 2 pixels of its height.
    EXPECT_EQ(popover->view()->height(), window->height() - 2);
}

TEST_F(SettingsPopoverTest, AsAWindowItOpensWithoutAnIconAtTheSizeOfItsTallestSectionWhicheverIsShown) {
    // A popover of its own in window form, with no anchor set; the fixture's one has the popup
    // form.
    SettingsPopover settings(std::make_shared<DistributionUpdates>(), world->alignment, keytable::virtualKey,
                             SettingsForm::window);
    // Set before showing. Three compositors give the Shortcuts section its longest content, which
    // counts towards the fixed size.
    settings.setCompositorBinding({Compositor::sway, Compositor::hyprland, Compositor::river},
                                  std::make_shared<fakes::FakeClipboard>());
    settings.show(*controller);
    ASSERT_TRUE(settings.isShown()) << "a window needs no tray icon to open by";
    QWidget* window = settings.window();
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    // A fixed size: a tiling compositor floats the window at it.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QSize size = window->size();
    EXPECT_EQ(size, window->minimumSize());

    // Goes through the sections to check the size from both sides: none of them changes the window
    // or sticks out of it, and the tallest fills its height. A size that was merely large enough
    // would fail the last check.
    int tallestView = 0;
    for (const QString& title : SettingsView::sectionTitles) {
        SCOPED_TRACE(title.toStdString());
        settings.view()->findChild<QAbstractButton*>(QStringLiteral("settings.section.") + title)->click();
        QApplication::sendPostedEvents();
        EXPECT_EQ(window->size(), size);
        const QRect view = settings.view()->geometry();
        // The view's geometry is relative to the window, so it is compared with a rectangle
        // starting at 0, 0 and not with the window's place on the screen.
        EXPECT_TRUE(QRect(QPoint(), size).contains(view)) << "the section shown fits the window";
        EXPECT_EQ(view.height(), settings.view()->preferredHeight());
        tallestView = std::max(tallestView, view.height());
    }
    EXPECT_EQ(tallestView, size.height()) << "no room left over below the tallest section";

    // Showing it again keeps the view; closing it (the compositor's close, Escape) discards it.
    QPointer<SettingsView> first = settings.view();
    settings.show(*controller);
    EXPECT_EQ(settings.view(), first.data());
    EXPECT_TRUE(settings.isShown());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    QApplication::sendEvent(settings.view(), &escape);
    EXPECT_FALSE(settings.isShown());
    // Here too the view is deleted later, so the queue has to be emptied before looking at the
    // QPointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first, nullptr);
    settings.show(*controller);
    ASSERT_NE(settings.view(), nullptr);
    // Closes the window itself, as a compositor would, and not through the popover, which still
    // has to notice it. The pointer from the first opening remains in use: the views are replaced,
    // the window is kept.
    window->close();
    EXPECT_FALSE(settings.isShown());
}

}  // namespace
}  // namespace kalbex
