/*
 * Exercises Preferences against a store held in memory: reading a document at construction,
 * changing values, saving, reporting errors and assigning shortcuts. A test usually fills the
 * FakeStore first, builds Preferences on it, attaches Counts and then makes its change, since
 * loading happens in the constructor and the counters should see only what follows. Results are
 * read back from the values, from the counters and from the bytes left in the store. Later tests
 * cover documents that cannot be decoded, which are copied aside before being overwritten, and
 * calls made off the main thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/Keys.h"
#include "preferences/Preferences.h"

using namespace kalbex;
using nlohmann::json;

namespace {

// Keeps the document in memory and can be told to refuse saves or copies. Preferences works on
// this object by reference, so a test can change the switches midway and inspect the fields after
// each step.
struct FakeStore : PreferencesStoring {
    std::optional<std::string> stored;
    // Documents handed over for keeping, oldest first; refused ones are not added.
    std::vector<std::string> copies;
    bool acceptSaves = true;
    bool acceptCopies = true;
    int saves = 0;

    std::optional<std::string> load() const override { return stored; }
    bool save(const std::string& bytes) override {
        // Counted before the refusal, so saves is the number of attempts and zero proves that the
        // store was not even asked.
        ++saves;
        if (!acceptSaves) {
            return false;
        }
        stored = bytes;
        return true;
    }
    bool preserveUnreadable(const std::string& bytes) override {
        if (!acceptCopies) {
            return false;
        }
        copies.push_back(bytes);
        return true;
    }

    // Throws when nothing is stored or the bytes are not JSON, which fails the test that expected
    // a saved document.
    json storedJson() const { return json::parse(stored.value()); }
};

// Counts the notifications and change callbacks of one Preferences.
struct Counts {
    int values = 0;
    int error = 0;
    int onChange = 0;

    // The callbacks capture this, so the object has to stay in place while the Preferences can
    // still notify. Anything that happened before construction is not counted.
    explicit Counts(Preferences& preferences) {
        preferences.valuesChanged().connect([this] { ++values; });
        preferences.errorChanged().connect([this] { ++error; });
        preferences.setOnChange([this] { ++onChange; });
    }
};

constexpr std::uint32_t command = modifier::ctrl;
constexpr std::uint32_t shift = modifier::shift;
constexpr std::uint32_t control = modifier::super;

// A document that differs from the defaults everywhere, so a fallback to the defaults cannot pass for
// a merge.
json customDocument() {
    // The modifiers are sums of bits: 1310720 is 1048576 for command plus 262144 for control, and
    // 131072 is shift. Only three actions are bound here, so a loader that filled in the missing
    // defaults would be noticed.
    return json::parse(R"({
        "units": "backing", "tolerance": 0.25, "red": 0.1, "green": 0.2, "blue": 0.4,
        "showCursor": false, "showLabels": false, "showUnits": false, "autoContrast": false,
        "onboardingComplete": true,
        "shortcuts": {
            "activate": {"key": 2, "modifiers": 1310720, "label": "D"},
            "zoom": {"key": 6, "modifiers": 131072, "label": "Z"},
            "pin": {"key": 35, "modifiers": 1048576, "label": "P"}
        }
    })");
}

// The decoded counterpart of customDocument. The two must be changed together, because the loading
// tests compare one against the other.
PreferenceValues customValues() {
    PreferenceValues v;
    v.units = PixelUnits::backing;
    v.tolerance = 0.25;
    v.red = 0.1;
    v.green = 0.2;
    v.blue = 0.4;
    v.showCursor = v.showLabels = v.showUnits = v.autoContrast = false;
    v.onboardingComplete = true;
    v.shortcuts = {
        {"activate", {2, control | command, "D"}}, {"zoom", {6, shift, "Z"}}, {"pin", {35, command, "P"}}};
    return v;
}

}  // namespace

TEST(PreferencesLoading, NothingStoredGivesTheDefaultsAndSavesNothing) {
    FakeStore store;
    Preferences preferences(store);
    EXPECT_EQ(preferences.values(), PreferenceValues{});
    EXPECT_EQ(preferences.values().shortcuts.size(), 12u);
    EXPECT_TRUE(preferences.values().shortcuts.contains("zoom"));
    EXPECT_EQ(preferences.error(), std::nullopt);
    // Loading defaults must not create a document; the first save waits for a change or an
    // explicit call.
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(preferences.color(), (SrgbColor{0.99, 0.27, 0.3, 1}));
}

TEST(PreferencesLoading, ReadsAWholeDocument) {
    FakeStore store;
    store.stored = customDocument().dump();
    Preferences preferences(store);
    EXPECT_EQ(preferences.values(), customValues());
    EXPECT_EQ(preferences.color(), (SrgbColor{0.1, 0.2, 0.4, 1}));
    EXPECT_EQ(store.saves, 0);
}

// Each case changes the document and the expected values in parallel, so the comparison also
// proves that the other members were left as they were.
TEST(PreferencesLoading, AcceptedVariations) {
    struct Case {
        const char* name;
        void (*edit)(json&);
        void (*expect)(PreferenceValues&);
    } cases[] = {
        {"whole number for a colour", [](json& d) { d["red"] = 1; }, [](PreferenceValues& v) { v.red = 1; }},
        {"member of a later version",
         [](json& d) {
             d["future"] = {1, 2};
         },
         [](PreferenceValues&) {}},
        {"largest key code", [](json& d) { d["shortcuts"]["pin"]["key"] = 65535; },
         [](PreferenceValues& v) { v.shortcuts["pin"].key = 65535; }},
        {"binding of an unknown action kept",
         [](json& d) {
             d["shortcuts"]["later"] = {{"key", 1}, {"modifiers", 0}, {"label", "S"}};
         },
         [](PreferenceValues& v) {
             v.shortcuts["later"] = {1, 0, "S"};
         }},
        {"stored values outside their ranges are used as stored",
         [](json& d) { d["tolerance"] = 7.5, d["blue"] = -2; },
         [](PreferenceValues& v) { v.tolerance = 7.5, v.blue = -2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that no edit leaks into the next one.
        json document = customDocument();
        c.edit(document);
        FakeStore store;
        store.stored = document.dump();
        PreferenceValues expected = customValues();
        c.expect(expected);
        EXPECT_EQ(Preferences(store).values(), expected);
    }
}

// Decoding is all or nothing. One missing, mistyped or out-of-range member discards the whole
// document, and the good members are not kept. As customDocument differs from the defaults
// everywhere, a partial result could not compare equal.
TEST(PreferencesLoading, AnyUnreadableDocumentGivesAllDefaults) {
    std::vector<std::pair<std::string, std::string>> cases;
    // Every top-level member that is written is also required, so each is removed in turn.
    for (const char* key : {"units", "tolerance", "showCursor", "showLabels", "showUnits", "autoContrast",
                            "red", "green", "blue", "onboardingComplete", "shortcuts"}) {
        json document = customDocument();
        document.erase(key);
        cases.emplace_back(std::string("without ") + key, document.dump());
    }
    // Adds a case made by applying one edit to a fresh custom document.
    auto edited = [&](const char* name, auto edit) {
        json document = customDocument();
        edit(document);
        cases.emplace_back(name, document.dump());
    };
    edited("units points", [](json& d) { d["units"] = "points"; });
    edited("units as number", [](json& d) { d["units"] = 0; });
    edited("tolerance as text", [](json& d) { d["tolerance"] = "0.1"; });
    edited("tolerance null", [](json& d) { d["tolerance"] = nullptr; });
    edited("boolean as number", [](json& d) { d["showCursor"] = 1; });
    edited("boolean as text", [](json& d) { d["onboardingComplete"] = "false"; });
    edited("shortcuts as array", [](json& d) { d["shortcuts"] = json::array(); });
    edited("binding as text", [](json& d) { d["shortcuts"]["pin"] = "P"; });
    edited("binding without label", [](json& d) { d["shortcuts"]["pin"].erase("label"); });
    edited("binding without key", [](json& d) { d["shortcuts"]["pin"].erase("key"); });
    edited("binding without modifiers", [](json& d) { d["shortcuts"]["pin"].erase("modifiers"); });
    // One above the largest 16-bit value. Cut down to 16 bits it would become key 0, which is a
    // real key, so it has to be refused instead.
    edited("key above 16 bits", [](json& d) { d["shortcuts"]["pin"]["key"] = 65536; });
    edited("negative key", [](json& d) { d["shortcuts"]["pin"]["key"] = -1; });
    edited("fractional key", [](json& d) { d["shortcuts"]["pin"]["key"] = 35.5; });
    edited("key as text", [](json& d) { d["shortcuts"]["pin"]["key"] = "35"; });
    edited("negative modifiers", [](json& d) { d["shortcuts"]["pin"]["modifiers"] = -1048576; });
    edited("modifiers as boolean", [](json& d) { d["shortcuts"]["pin"]["modifiers"] = true; });
    edited("label as number", [](json& d) { d["shortcuts"]["pin"]["label"] = 5; });
    cases.emplace_back("top level array", "[1, 2]");
    cases.emplace_back("not JSON", "units=logical");
    // The first 60 bytes end inside the object, as in a file that was only partly written.
    cases.emplace_back("cut short", customDocument().dump().substr(0, 60));
    // The bad byte is put into the finished text because the JSON library refuses to dump a string
    // that is not UTF-8. The three characters replaced are the P and its two quotes.
    std::string badLabel = customDocument().dump();
    badLabel.replace(badLabel.find("\"P\""), 3, "\"\xff\"");
    cases.emplace_back("invalid UTF-8 in a label", badLabel);
    cases.emplace_back("empty", "");

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        FakeStore store;
        store.stored = bytes;
        Preferences preferences(store);
        EXPECT_EQ(preferences.values(), PreferenceValues{});
        // An unreadable document is left in the store at load time, so the user's bytes are still
        // there if nothing is changed.
        EXPECT_EQ(store.saves, 0);
    }
}

// A document without a zoom entry gains zoom on plain Z, unless another action already holds key 6
// without modifiers. Pin on Command-Z does not block it, because the modifiers differ.
TEST(PreferencesLoading, ZoomMigrationOnlyWhenPlainZIsFree) {
    struct Case {
        const char* name;
        KeyBinding pin;
        bool zoomAdded;
    } cases[] = {
        {"pin on plain Z", {6, 0, "Z"}, false},
        {"pin on Command-Z", {6, command, "Z"}, true},
        {"plain Z free", {35, 0, "P"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = customDocument();
        // The missing zoom entry is what triggers the migration; pin then decides whether plain Z
        // is taken.
        document["shortcuts"].erase("zoom");
        document["shortcuts"]["pin"] = {
            {"key", c.pin.key}, {"modifiers", c.pin.modifiers}, {"label", c.pin.label}};
        FakeStore store;
        store.stored = document.dump();
        Preferences preferences(store);
        PreferenceValues expected = customValues();
        expected.shortcuts.erase("zoom");
        expected.shortcuts["pin"] = c.pin;
        if (c.zoomAdded) {
            expected.shortcuts["zoom"] = {6, 0, "Z"};
        }
        EXPECT_EQ(preferences.values(), expected);
        EXPECT_EQ(store.saves, 0);  // the migrated record waits for the next change
    }
}

TEST(PreferencesLoading, AnExistingZoomBindingStays) {
    FakeStore store;
    store.stored = customDocument().dump();  // zoom on Shift-Z, plain Z free
    // The presence of an entry counts, not its key: zoom on Shift-Z is not moved to plain Z.
    EXPECT_EQ(Preferences(store).values().shortcuts.at("zoom"), (KeyBinding{6, shift, "Z"}));
}

TEST(PreferencesSaving, ChangedValuesNotifyAndSaveOnce) {
    FakeStore store;
    Preferences preferences(store);
    Counts counts(preferences);

    // Values are changed by copying the record, editing the copy and handing it back, or in one
    // step with update.
    PreferenceValues next = preferences.values();
    next.tolerance = 0.3;
    preferences.setValues(next);
    EXPECT_EQ(counts.values, 1);
    EXPECT_EQ(counts.onChange, 1);
    EXPECT_EQ(store.saves, 1);
    json stored = store.storedJson();
    EXPECT_EQ(stored["tolerance"], 0.3);

    // Neither an equal record nor an edit that changes nothing may notify or save, so all three
    // counters stay at 1.
    preferences.setValues(next);  // equal record
    preferences.update([](PreferenceValues&) {});
    EXPECT_EQ(counts.values, 1);
    EXPECT_EQ(counts.onChange, 1);
    EXPECT_EQ(store.saves, 1);

    preferences.update([](PreferenceValues& v) { v.showUnits = false; });
    EXPECT_EQ(counts.values, 2);
    EXPECT_EQ(counts.onChange, 2);
    EXPECT_EQ(store.storedJson()["showUnits"], false);
    EXPECT_EQ(counts.error, 0);
}

TEST(PreferencesSaving, TheStoredDocumentReadsBackToTheSameValues) {
    FakeStore store;
    Preferences preferences(store);
    preferences.setValues(customValues());
    json stored = store.storedJson();
    // Ten plain members plus the shortcuts object.
    EXPECT_EQ(stored.size(), 11u);
    EXPECT_EQ(stored["units"], "backing");
    EXPECT_EQ(stored["shortcuts"]["activate"], json::parse(R"({"key":2,"modifiers":1310720,"label":"D"})"));
    // A second Preferences on the same store shows that the bytes alone carry the values.
    EXPECT_EQ(Preferences(store).values(), customValues());
}

TEST(PreferencesSaving, DefaultsWrittenAsTheDocumentedForm) {
    FakeStore store;
    Preferences preferences(store);
    // An explicit save writes even though nothing has changed since loading.
    preferences.save();
    json expected = json::parse(R"({"units":"logical","tolerance":0.1,"showCursor":true,"showLabels":true,
        "showUnits":true,"autoContrast":true,"red":0.99,"green":0.27,"blue":0.3,"onboardingComplete":false})");
    json stored = store.storedJson();
    json shortcuts = stored["shortcuts"];
    // The shortcuts are checked separately, so they are taken out before the rest is compared as a
    // whole.
    stored.erase("shortcuts");
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(shortcuts.size(), 12u);
    // 1179648 is 1048576 for command plus 131072 for shift.
    EXPECT_EQ(shortcuts["activate"], json::parse(R"({"key":2,"modifiers":1179648,"label":"D"})"));
    EXPECT_EQ(shortcuts["clear"], json::parse(R"({"key":51,"modifiers":1048576,"label":"⌫"})"));
}

// The new value is kept in memory and announced even when it cannot be stored, and the old
// document survives. In the first case the store refuses. In the others the store would accept, so
// the failure has to come from encoding: JSON has no NaN or infinity, and its text must be valid
// UTF-8.
TEST(PreferencesSaving, FailedWritesStillReportTheChange) {
    struct Case {
        const char* name;
        bool storeAccepts;
        void (*edit)(PreferenceValues&);
    } cases[] = {
        {"store refuses", false, [](PreferenceValues& v) { v.tolerance = 0.2; }},
        {"tolerance not a number", true, [](PreferenceValues& v) { v.tolerance = NAN; }},
        {"infinite colour", true, [](PreferenceValues& v) { v.green = INFINITY; }},
        {"label not UTF-8", true, [](PreferenceValues& v) { v.shortcuts["pin"].label = "\xff"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.stored = customDocument().dump();
        store.acceptSaves = c.storeAccepts;
        Preferences preferences(store);
        Counts counts(preferences);
        PreferenceValues next = preferences.values();
        c.edit(next);
        preferences.setValues(next);
        EXPECT_EQ(counts.values, 1);
        EXPECT_EQ(counts.onChange, 1);
        // The document is byte for byte the old one, so nothing partial was written.
        EXPECT_EQ(store.stored, customDocument().dump());
        // Saving again fails as well, because the cause is still there.
        EXPECT_FALSE(preferences.save());
    }
}

TEST(PreferencesError, NotifiesOnlyWhenTextOrPresenceChanges) {
    FakeStore store;
    Preferences preferences(store);
    Counts counts(preferences);
    // No error was set, so clearing it changes nothing and stays silent.
    preferences.setError(std::nullopt);
    EXPECT_EQ(counts.error, 0);
    preferences.setError("Could not register the shortcut.");
    preferences.setError("Could not register the shortcut.");
    EXPECT_EQ(counts.error, 1);
    // An empty text is still an error that is present. It therefore differs both from the text
    // before it and from the absent error set next.
    preferences.setError("");
    EXPECT_EQ(counts.error, 2);
    preferences.setError(std::nullopt);
    EXPECT_EQ(counts.error, 3);
    // None of the counters can be negative, so a zero sum means that each is zero: an error is
    // neither a value change nor something to save.
    EXPECT_EQ(counts.values + counts.onChange + store.saves, 0);
}

TEST(PreferencesAssign, Refusals) {
    const std::string reserved = "Space, arrows, and Return are reserved for precision controls.";
    const std::string global = "The global shortcut needs Ctrl, Alt, Super, or Shift.";
    // The checks run in a fixed order: reserved keys, then conflicts, then the modifier needed by
    // the global shortcut. The up arrow without modifiers breaks the first and the third rule for
    // activate and is reported as reserved; plain D breaks the second and the third and is
    // reported as assigned to Distance. A conflict depends on key and modifiers, not on the label,
    // and Caps Lock does not count as a modifier.
    struct Case {
        const char* name;
        KeyBinding binding;
        Action action;
        std::string message;
    } cases[] = {
        {"Command-Space to pin", {49, command, "Space"}, Action::pin, reserved},
        {"plain Return", {36, 0, "Return"}, Action::copy, reserved},
        {"left arrow", {123, shift, "←"}, Action::area, reserved},
        {"right arrow", {124, 0, "→"}, Action::area, reserved},
        {"down arrow", {125, 0, "↓"}, Action::area, reserved},
        {"up arrow to activate, reserved first", {126, 0, "↑"}, Action::activate, reserved},
        {"plain D to area", {2, 0, "D"}, Action::area, "Already assigned to Distance."},
        {"label differs only", {2, 0, "d"}, Action::area, "Already assigned to Distance."},
        {"Shift-Command-D to pin",
         {2, shift | command, "D"},
         Action::pin,
         "Already assigned to Activate measurement."},
        {"plain D to activate, conflict before global",
         {2, 0, "D"},
         Action::activate,
         "Already assigned to Distance."},
        {"plain Escape", {53, 0, "Esc"}, Action::zoom, "Already assigned to Dismiss."},
        {"plain Z to delete", {6, 0, "Z"}, Action::delete_, "Already assigned to Zoom."},
        {"plain F to activate", {3, 0, "F"}, Action::activate, global},
        {"F with Caps Lock only", {3, 0x10000, "F"}, Action::activate, global},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        Preferences preferences(store);
        Counts counts(preferences);
        EXPECT_FALSE(preferences.assign(c.binding, c.action));
        EXPECT_EQ(preferences.error(), c.message);
        // A refused binding leaves the record untouched; only the error changes, and it does so
        // once.
        EXPECT_EQ(preferences.values(), PreferenceValues{});
        EXPECT_EQ(counts.error, 1);
        EXPECT_EQ(counts.values + counts.onChange + store.saves, 0);
    }
}

TEST(PreferencesAssign, NamesTheFirstConflictingActionInDeclarationOrder) {
    FakeStore store;
    Preferences preferences(store);
    // update does not look for conflicts, which makes it possible to put two actions on plain F
    // here.
    preferences.update([](PreferenceValues& v) {
        v.shortcuts["copy"] = {3, 0, "F"};
        v.shortcuts["pin"] = {3, 0, "F"};
    });
    EXPECT_FALSE(preferences.assign({3, 0, "F"}, Action::area));
    EXPECT_EQ(preferences.error(), "Already assigned to Pin.");
    // The action being assigned is left out of the search. Pin's own F is skipped and Copy is the
    // next holder.
    EXPECT_FALSE(preferences.assign({3, 0, "F"}, Action::pin));
    EXPECT_EQ(preferences.error(), "Already assigned to Copy.");
}

// Covers bindings that pass all checks, including one for an action that has none by default and
// one that differs from Distance only by its modifier.
TEST(PreferencesAssign, AcceptedBindingsAreStoredAndClearTheError) {
    struct Case {
        const char* name;
        KeyBinding binding;
        Action action;
    } cases[] = {
        {"plain D to distance itself", {2, 0, "D"}, Action::distance},
        {"Control-F to activate", {3, control, "F"}, Action::activate},
        {"image overlay gets its first binding", {34, command, "I"}, Action::imageOverlay},
        {"Command-D to area", {2, command, "D"}, Action::area},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        Preferences preferences(store);
        // Set before Counts is attached, so the single error notification counted below is the
        // clearing by assign.
        preferences.setError("Could not register the shortcut.");
        Counts counts(preferences);
        ASSERT_TRUE(preferences.assign(c.binding, c.action));
        EXPECT_EQ(preferences.error(), std::nullopt);
        EXPECT_EQ(counts.error, 1);
        // This also holds for the first case, where distance is given the binding it already has:
        // assign reports a change there, while setValues stays silent for an equal record.
        EXPECT_EQ(counts.onChange, 1);
        EXPECT_EQ(preferences.values().shortcuts.at(std::string(rawValue(c.action))), c.binding);
        json stored = store.storedJson()["shortcuts"][std::string(rawValue(c.action))];
        EXPECT_EQ(
            stored,
            (json{{"key", c.binding.key}, {"modifiers", c.binding.modifiers}, {"label", c.binding.label}}));
    }
}

// The copy is made just before the first save that would overwrite the unreadable bytes. Loading
// alone copies nothing, and once the document has been replaced by a good one, later saves make no
// further copy.
TEST(PreferencesUnreadableDocument, IsCopiedAsideBeforeTheFirstSaveOnly) {
    // Valid JSON, but most of the required members are missing, so it counts as unreadable.
    const std::string old =
        R"({"units":"logical","shortcuts":{"activate":{"key":3,"modifiers":1048576,"label":"F"}}})";
    FakeStore store;
    store.stored = old;
    Preferences preferences(store);
    EXPECT_EQ(preferences.values(), PreferenceValues{});
    EXPECT_TRUE(store.copies.empty());

    preferences.update([](PreferenceValues& v) { v.tolerance = 0.2; });
    EXPECT_EQ(store.copies, std::vector<std::string>{old});
    EXPECT_EQ(store.storedJson()["tolerance"], 0.2);

    preferences.update([](PreferenceValues& v) { v.tolerance = 0.3; });
    EXPECT_EQ(store.copies.size(), 1u);
    EXPECT_EQ(store.storedJson()["tolerance"], 0.3);
}

TEST(PreferencesUnreadableDocument, StaysInPlaceWhileNoCopyCanBeKept) {
    const std::string old = "{\"units\":";
    FakeStore store;
    store.stored = old;
    store.acceptCopies = false;
    Preferences preferences(store);
    Counts counts(preferences);

    preferences.update([](PreferenceValues& v) { v.tolerance = 0.2; });
    EXPECT_EQ(store.stored, old);
    // The store was not asked to save at all: without a copy the old bytes must not be
    // overwritten.
    EXPECT_EQ(store.saves, 0);
    // The change itself still takes effect in memory and is announced.
    EXPECT_EQ(counts.onChange, 1);

    store.acceptCopies = true;
    // The pending copy is tried again on the next save, and only then is the document replaced.
    EXPECT_TRUE(preferences.save());
    EXPECT_EQ(store.copies, std::vector<std::string>{old});
    EXPECT_EQ(store.storedJson()["tolerance"], 0.2);
}

TEST(PreferencesUnreadableDocument, NothingIsCopiedForReadableMissingOrEmptyDocuments) {
    // An empty document loads as defaults like the unreadable ones, but holds nothing worth
    // keeping, so it is overwritten without a copy.
    for (std::optional<std::string> stored : {std::optional<std::string>(customDocument().dump()),
                                              std::optional<std::string>(), std::optional<std::string>("")}) {
        FakeStore store;
        store.stored = stored;
        Preferences preferences(store);
        // 0.5 differs from both the custom 0.25 and the default tolerance, so a save happens in
        // each case.
        preferences.update([](PreferenceValues& v) { v.tolerance = 0.5; });
        EXPECT_TRUE(store.copies.empty());
        EXPECT_EQ(store.storedJson()["tolerance"], 0.5);
    }
}

TEST(PreferencesDeathTest, UseOffTheMainThreadStopsTheProgram) {
    // In this style the test program is started again for each death test instead of continuing
    // from a plain fork, which suits statements that create threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeStore store;
    Preferences preferences(store);
    // The statement runs in a child process, so the parent's Preferences lives on and can be used
    // for the second check.
    EXPECT_DEATH(std::thread([&] { preferences.setError("x"); }).join(),
                 "Preferences::setError called off the main thread");
    EXPECT_DEATH(
        std::thread([&] { preferences.update([](PreferenceValues& v) { v.tolerance = 0.5; }); }).join(),
        "off the main thread");
}
