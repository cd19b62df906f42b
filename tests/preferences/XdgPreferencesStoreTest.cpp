/*
 * Tests the store that keeps the preferences document as a file, using real files in a temporary
 * folder. They cover where the file lives, exact bytes, permissions, failed and interrupted
 * writes, links and special files, and the copies kept of unreadable documents. Many tests call
 * store() anew for each step, so a result has to come from disk and not from memory. The later
 * ones put a Preferences on top to check how store problems reach it, and one runs its checks in a
 * child process that file permissions really bind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "preferences/Preferences.h"
#include "preferences/XdgPreferencesStore.h"

using namespace kalbex;
namespace fs = std::filesystem;

namespace {

// Builds a lookup over its own copy of the map. A variable that is absent gives nothing, while one
// set to an empty text gives that text; the path tests need both.
XdgPreferencesStore::Environment environment(std::map<std::string, std::string> variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

// Gives an empty text when the file cannot be opened, so a missing file shows up as a mismatch
// with the expected content.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned permissions(const fs::path& path) {
    struct stat info {};
    // lstat looks at the path itself, so for a link this would be the link's own mode and not that
    // of its target.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Only root exists after SetUp. The configuration folder and the application folder below it are
// left for the store or the test to create, so the tests can check that they are created and how.
class XdgPreferencesStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kalbex-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        config = root / "config";
        folder = config / "kalbex";
        file = folder / "preferences.json";
    }
    void TearDown() override { fs::remove_all(root); }

    // A new store for each call. Construction has an effect of its own: it clears old temporary
    // files.
    XdgPreferencesStore store() const {
        return XdgPreferencesStore(environment({{"XDG_CONFIG_HOME", config}}));
    }

    // Includes hidden names, so a leftover temporary file is seen. Sorted because a folder is
    // listed in no particular order. The folder has to exist, otherwise the iterator throws.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, config, folder, file;
};

}  // namespace

// An empty or relative XDG_CONFIG_HOME is treated as unset and HOME is used instead. A relative
// HOME is no better than none, and the path is then empty.
TEST(XdgPreferencesStorePath, FollowsTheConfigurationFolderRules) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        fs::path expected;
    } cases[] = {
        {"configuration home",
         {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
         "/cfg/kalbex/preferences.json"},
        {"unset", {{"HOME", "/home/u"}}, "/home/u/.config/kalbex/preferences.json"},
        {"empty", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/kalbex/preferences.json"},
        {"relative",
         {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
         "/home/u/.config/kalbex/preferences.json"},
        {"no home", {}, ""},
        {"relative home", {{"HOME", "home/u"}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgPreferencesStore(environment(c.variables)).path(), c.expected) << c.name;
    }
}

TEST(XdgPreferencesStorePath, WithoutAFolderNothingLoadsAndSavesFail) {
    // An empty environment leaves no path, so each operation has to fail cleanly and not fall back
    // to the current folder.
    XdgPreferencesStore store(environment({}));
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_FALSE(store.save("{}"));
    EXPECT_FALSE(store.preserveUnreadable("{}"));
}

TEST_F(XdgPreferencesStoreTest, NothingStoredLoadsAsAbsentAndCreatesNothing) {
    EXPECT_EQ(store().load(), std::nullopt);
    // Not even the configuration folder may appear just because something was looked up.
    EXPECT_FALSE(fs::exists(config));
}

TEST_F(XdgPreferencesStoreTest, ReturnsExactlyTheBytesLastSaved) {
    std::string large(300 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // 131 is odd, so the pattern passes through all 256 byte values before it repeats, zero
        // and line breaks included: 0, 131, 6, 137 and so on.
        large[i] = static_cast<char>(i * 131 % 256);
    }
    const std::string cases[] = {
        R"({"units":"logical"})",
        std::string("nul\0inside", 10),
        "\xff\xfe invalid UTF-8 \xc3",
        large,
        "short after long",  // the old, longer content must not show through
        "",
    };
    // The cases share one file and run in order, so each save replaces the content of the one
    // before. The last one shows that an empty file loads as an empty text and not as absent.
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(store().save(bytes));
        EXPECT_EQ(store().load(), bytes) << bytes.size() << " bytes";
    }
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
}

TEST_F(XdgPreferencesStoreTest, FileIsPrivateAndMissingFoldersAreCreatedPrivate) {
    // With the mask cleared, the private modes can only come from the store. The old mask is put
    // back before the first check that could leave the test.
    mode_t old = ::umask(0);
    bool saved = store().save("{}");
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(config), 0700u);

    // A mode that was loosened from outside is tightened again by the next save.
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(store().save("{\"a\":1}"));
    EXPECT_EQ(permissions(file), 0600u);
}

TEST_F(XdgPreferencesStoreTest, OnlyARegularFileLoads) {
    fs::create_directories(file);
    EXPECT_EQ(store().load(), std::nullopt);
    fs::remove(file);
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the program at start.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(store().load(), std::nullopt);  // and does not wait for a writer
}

TEST_F(XdgPreferencesStoreTest, FailedSavesReportAndKeepWhatIsThere) {
    // A folder where the file should be.
    fs::create_directories(file / "inside");
    EXPECT_FALSE(store().save("{}"));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // Also shows that the failed save removed its temporary file.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
    fs::remove_all(folder);

    // A file where the folder should be.
    fs::create_directories(config);
    writeFile(folder, "not a folder");
    EXPECT_FALSE(store().save("{}"));
    EXPECT_EQ(readFile(folder), "not a folder");
}

TEST_F(XdgPreferencesStoreTest, ASaveThatCannotWriteEverythingKeepsTheOldFile) {
    ASSERT_TRUE(store().save("old document"));
    // A file size limit makes the write fail as a full disk would, for root too.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Exceeding the limit sends SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    // Only the soft limit is lowered, so it can be raised again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB against a limit of 4 KiB, so the write fails partway. The limit and the handler are
    // restored before any check, since they apply to the whole test program.
    bool saved = store().save(std::string(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(store().load(), "old document");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});  // no temporary left behind
}

TEST_F(XdgPreferencesStoreTest, AStrayTemporaryFileDoesNotDisturbLoadingOrSaving) {
    fs::create_directories(folder);
    // The name has the form of the store's own temporary files, and the content is cut short as
    // after an interrupted save. It must not be taken for the document.
    writeFile(folder / ".preferences.json.Xy12Zq", "{\"units\":");
    EXPECT_EQ(store().load(), std::nullopt);
    ASSERT_TRUE(store().save("complete"));
    EXPECT_EQ(store().load(), "complete");
    ASSERT_TRUE(store().save("again"));
    EXPECT_EQ(store().load(), "again");
}

// The link stays a link and the file it points to gets the new content, so a document kept in
// another folder remains connected.
TEST_F(XdgPreferencesStoreTest, ALinkedDocumentIsReplacedWhereItLives) {
    fs::create_directories(folder);
    fs::create_directories(root / "dotfiles");
    writeFile(root / "dotfiles" / "kalbex.json", "old");
    fs::create_symlink(root / "dotfiles" / "kalbex.json", file);
    EXPECT_EQ(store().load(), "old");
    ASSERT_TRUE(store().save("new"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readFile(root / "dotfiles" / "kalbex.json"), "new");
    EXPECT_EQ(store().load(), "new");
}

// The first copy gets the plain name and later ones get .2, .3 and so on, so an existing copy is
// not overwritten. The explicit length of 10 keeps the zero byte inside the first text.
TEST_F(XdgPreferencesStoreTest, UnreadableCopiesNeverReplaceEachOther) {
    fs::create_directories(folder);
    ASSERT_TRUE(store().preserveUnreadable(std::string("first\0copy", 10)));
    ASSERT_TRUE(store().preserveUnreadable("second"));
    ASSERT_TRUE(store().preserveUnreadable("third"));
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable"), std::string("first\0copy", 10));
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable.2"), "second");
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable.3"), "third");
    EXPECT_EQ(permissions(folder / "preferences.json.unreadable.2"), 0600u);
}

TEST_F(XdgPreferencesStoreTest, PreferencesKeepAnUnreadableDocumentBesideTheNewOne) {
    const std::string older =
        R"({"units":"logical","shortcuts":{"activate":{"key":3,"modifiers":1048576,"label":"F"}}})";
    fs::create_directories(folder);
    // Takes the plain name in advance, so the copy made in this run has to go to .2.
    writeFile(folder / "preferences.json.unreadable", "from an earlier run");
    writeFile(file, older);

    XdgPreferencesStore xdg = store();
    Preferences preferences(xdg);
    EXPECT_EQ(preferences.values(), PreferenceValues{});
    EXPECT_EQ(readFile(file), older);  // nothing written at start

    preferences.update([](PreferenceValues& v) { v.tolerance = 0.2; });
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable"), "from an earlier run");
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable.2"), older);
    EXPECT_EQ(nlohmann::json::parse(readFile(file))["tolerance"], 0.2);

    Preferences reloaded(xdg);
    // A second Preferences reads the document from disk, which shows that the replacement is
    // readable.
    EXPECT_EQ(reloaded.values().tolerance, 0.2);
}

namespace {

// Runs `scenario` in a child process that file permissions bind even when the tests run as root
// (the override capabilities dropped). Answers the child's exit status: 0 when every check held,
// otherwise the line of the first that failed.
int withoutPermissionOverride(const std::function<int()>& scenario) {
    pid_t child = ::fork();
    // The child leaves only through _exit, so it skips destructors and exit handlers and cannot
    // delete the parent's test folder.
    if (child == 0) {
        // For other users the file permissions apply anyway, so only root has something to drop.
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            // Version 3 of the interface splits the capability set into two 32-bit words, hence
            // two elements.
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0) {
                ::_exit(100);
            }
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                // The quotient picks the word and the remainder the bit. The two capabilities are
                // numbers 1 and 2, so bits 1 and 2 of the first word are cleared. Only the
                // effective set changes, which is the one the kernel consults for file access.
                data[cap / 32].effective &= ~(1u << (cap % 32));
            }
            if (::syscall(SYS_capset, &header, data) != 0) {
                ::_exit(101);
            }
        }
        ::_exit(scenario());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 200 stands for a child that ended by a signal and so has no exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Leaves the enclosing function at the first failed condition. Checks of the test library would
// record a failure only in the child's memory, where the parent could not see it.
#define CHILD_CHECK(condition) \
    if (!(condition))          \
    return __LINE__

}  // namespace

// Differs from a document that is read but not understood: here the bytes are unknown, so no copy
// can be made and saving has to be refused for as long as the file cannot be read.
TEST_F(XdgPreferencesStoreTest, ADocumentThatCannotBeReadIsNeverReplaced) {
    const std::string saved = R"({"units":"backing"})";
    ASSERT_TRUE(store().save(saved));
    // The file is there but cannot be opened, which must not be mistaken for an absent document.
    fs::permissions(file, fs::perms::none);
    const int failed = withoutPermissionOverride([&] {
        XdgPreferencesStore xdg = store();
        Preferences preferences(xdg);
        CHILD_CHECK(preferences.values() == PreferenceValues{});
        CHILD_CHECK(preferences.storeProblem() &&
                    preferences.storeProblem()->find(file.string()) != std::string::npos &&
                    preferences.storeProblem()->find("Permission denied") != std::string::npos);
        int told = 0;
        preferences.storeProblemChanged().connect([&told] { ++told; });
        // Both changes try to save and are refused for the same reason.
        preferences.update([](PreferenceValues& v) { v.tolerance = 0.3; });
        preferences.update([](PreferenceValues& v) { v.tolerance = 0.4; });
        CHILD_CHECK(told == 0);  // the problem was there from the start and did not change
        CHILD_CHECK(preferences.values().tolerance == 0.4);  // kept in memory
        return 0;
    });
    EXPECT_EQ(failed, 0);
    // Access is given back so that the parent can compare the content without being root.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file), saved);
    // No copy and no temporary file were left beside the document.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
}

// Following a link is right for a regular file only. Replacing a device, FIFO or folder would
// destroy something that is not a document, and a link to nothing is not filled in either.
TEST_F(XdgPreferencesStoreTest, OnlyRegularFilesAreWrittenThroughLinks) {
    fs::create_directories(folder);
    fs::create_directories(root / "elsewhere" / "folder");
    ASSERT_EQ(::mkfifo((root / "elsewhere" / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path target;
    } cases[] = {
        {"a device", "/dev/null"},
        {"a FIFO", root / "elsewhere" / "fifo"},
        {"a folder", root / "elsewhere" / "folder"},
        {"nothing", root / "elsewhere" / "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link of the previous round and not its target. In the first round there is
        // nothing to remove, which is no error.
        fs::remove(file);
        fs::create_symlink(c.target, file);
        XdgPreferencesStore xdg = store();
        EXPECT_EQ(xdg.load(), std::nullopt);
        EXPECT_FALSE(xdg.save("{}"));
        ASSERT_TRUE(xdg.problem());
        EXPECT_NE(xdg.problem()->find(file.string()), std::string::npos) << *xdg.problem();
        // The refused save must not have replaced the link by a regular file.
        EXPECT_TRUE(fs::is_symlink(file));
    }
    // The targets are checked after the loop, to make sure that each is still what it was and that
    // the missing one was not created.
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    EXPECT_TRUE(fs::is_fifo(root / "elsewhere" / "fifo"));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere" / "folder"));
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "missing"));

    // A linked regular file is updated where it lives and keeps its mode.
    writeFile(root / "elsewhere" / "kalbex.json", "old");
    // Looser than the private mode that a directly stored file is given, so keeping it can be told
    // apart from resetting it.
    fs::permissions(root / "elsewhere" / "kalbex.json", fs::perms(0644));
    fs::remove(file);
    fs::create_symlink(root / "elsewhere" / "kalbex.json", file);
    XdgPreferencesStore xdg = store();
    ASSERT_TRUE(xdg.save("new"));
    EXPECT_EQ(xdg.problem(), std::nullopt);
    EXPECT_EQ(readFile(root / "elsewhere" / "kalbex.json"), "new");
    EXPECT_EQ(permissions(root / "elsewhere" / "kalbex.json"), 0644u);
}

// A problem is announced when it appears and when it goes away, but not again while it stays the
// same. The two failing changes give one notification, and the successful one gives the second.
TEST_F(XdgPreferencesStoreTest, FailedSavesAreToldUntilOneSucceeds) {
    XdgPreferencesStore xdg = store();
    Preferences preferences(xdg);
    fs::create_directories(file / "inside");  // after the start: a folder in the file's place
    int told = 0;
    preferences.storeProblemChanged().connect([&told] { ++told; });
    preferences.update([](PreferenceValues& v) { v.tolerance = 0.3; });
    preferences.update([](PreferenceValues& v) { v.tolerance = 0.4; });
    ASSERT_TRUE(preferences.storeProblem());
    EXPECT_EQ(*preferences.storeProblem(),
              "Settings could not be saved to " + file.string() + " (not a regular file).");
    EXPECT_EQ(told, 1);  // once for the same cause

    // Only the obstacle is removed; the folder stays, and the next change saves normally.
    fs::remove_all(file);
    preferences.update([](PreferenceValues& v) { v.tolerance = 0.5; });
    EXPECT_EQ(preferences.storeProblem(), std::nullopt);
    EXPECT_EQ(told, 2);
    // The document holds the current record, so the changes made while saving failed are not lost.
    EXPECT_EQ(nlohmann::json::parse(readFile(file))["tolerance"], 0.5);
}

TEST_F(XdgPreferencesStoreTest, AnOversizedDocumentIsNotReadAndGoesAsideWhole) {
    fs::create_directories(folder);
    // Just over 2 MiB, more than load accepts, while the 300 KiB document above still loads.
    const std::string huge =
        "{\"units\":\"backing\",\"padding\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    writeFile(file, huge);
    XdgPreferencesStore xdg = store();
    Preferences preferences(xdg);
    EXPECT_EQ(preferences.values(), PreferenceValues{});
    EXPECT_EQ(readFile(file), huge);  // nothing written at start
    preferences.update([](PreferenceValues& v) { v.tolerance = 0.2; });
    // The copy has the full length although the document was not loaded, so it cannot have been
    // cut at the size limit.
    EXPECT_EQ(readFile(folder / "preferences.json.unreadable"), huge);
    EXPECT_EQ(nlohmann::json::parse(readFile(file))["tolerance"], 0.2);
}

TEST_F(XdgPreferencesStoreTest, MembersOfANewerVersionSurviveEverySave) {
    fs::create_directories(folder);
    // Starts from encoded defaults so that all required members are there; otherwise the document
    // would count as unreadable and the extra members would not be carried over.
    nlohmann::json newer = nlohmann::json::parse(*encodePreferences(PreferenceValues{}));
    newer["gridColour"] = {{"red", 0.5}, {"alpha", 1}};
    newer["rulers"] = true;
    writeFile(file, newer.dump());
    XdgPreferencesStore xdg = store();
    Preferences preferences(xdg);
    preferences.update([](PreferenceValues& v) { v.tolerance = 0.2; });
    // The second save shows that the unknown members are still kept after the first one rewrote
    // the file.
    preferences.update([](PreferenceValues& v) { v.units = PixelUnits::backing; });
    const nlohmann::json saved = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(saved["gridColour"], newer["gridColour"]);
    EXPECT_EQ(saved["rulers"], true);
    EXPECT_EQ(saved["tolerance"], 0.2);
    EXPECT_EQ(saved["units"], "backing");
}

// A file is removed only when both its name and its age fit. The stale one has a six-character
// ending and is an hour old. The fresh one has the same form but was just written, and the
// unrelated one is old but ends in "bak".
TEST_F(XdgPreferencesStoreTest, TemporaryFilesOfAnInterruptedSaveAreRemovedAtStart) {
    fs::create_directories(folder);
    const fs::path stale = folder / ".preferences.json.a1B2c3";
    const fs::path fresh = folder / ".preferences.json.Zz9Yy8";  // a save in progress elsewhere
    const fs::path unrelated = folder / ".preferences.json.bak";
    for (const fs::path& p : {stale, fresh, unrelated}) {
        writeFile(p, "{\"units\":");
    }
    for (const fs::path& p : {stale, unrelated}) {
        // The files were written a moment ago, so their times are moved back to make them look
        // abandoned.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // Constructing the store is enough to clean up; no load or save is needed.
    store();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(unrelated));
}
