/*
 * Checks that starting at login is switched on and off through a desktop entry in the autostart
 * folder. Each test gets its own temporary folder and an XdgAutostart whose environment lookup
 * points there, so the real configuration is not touched. The tests then read the written entry or
 * place one themselves, and look at enabled and problem.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "preferences/XdgAutostart.h"

using namespace kalbex;
namespace fs = std::filesystem;

namespace {

class XdgAutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kalbex-autostart-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    XdgAutostart autostart() const {
        // Captured by value, so the lookup does not depend on the fixture. Any other variable is
        // reported as unset.
        const std::string config = (root / "config").string();
        return XdgAutostart([config](const std::string& name) -> std::optional<std::string> {
            return name == "XDG_CONFIG_HOME" ? std::optional<std::string>(config) : std::nullopt;
        });
    }
    fs::path root;
};

}  // namespace

TEST_F(XdgAutostartTest, TurningOnWritesAnEntryTheDesktopStartsAndOffRemovesIt) {
    XdgAutostart a = autostart();
    EXPECT_EQ(a.path(), root / "config" / "autostart" / "io.github.kalbex.Kalbex.desktop");
    EXPECT_FALSE(a.enabled());
    ASSERT_TRUE(a.setEnabled(true, "/usr/bin/kalbex"));
    EXPECT_TRUE(a.enabled());
    std::ifstream in(a.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nExec=/usr/bin/kalbex\n"), std::string::npos);
    // No ".new" file may remain beside the finished entry.
    EXPECT_FALSE(fs::exists(a.path().string() + ".new"));
    ASSERT_TRUE(a.setEnabled(false));
    EXPECT_FALSE(fs::exists(a.path()));
    EXPECT_TRUE(a.setEnabled(false)) << "already off";
}

TEST_F(XdgAutostartTest, AnEntryTheUserHidIsOffAndFailuresSayWhy) {
    XdgAutostart a = autostart();
    fs::create_directories(a.path().parent_path());
    std::ofstream(a.path()) << "[Desktop Entry]\nType=Application\nExec=kalbex\nHidden=true\n";
    // The file exists, so being enabled depends on its contents as well.
    EXPECT_FALSE(a.enabled());

    fs::remove(a.path());
    // A folder that is not empty stands at the entry's path, so the entry cannot take its place.
    fs::create_directories(a.path() / "in the way");
    EXPECT_FALSE(a.setEnabled(true));
    ASSERT_TRUE(a.problem());
    EXPECT_NE(a.problem()->find(a.path().string()), std::string::npos);
}

// Quoting works in two layers. Inside the quotes $ becomes \$, and the escaping of the file's
// strings then doubles that backslash, giving \\$. One backslash therefore ends up as four. A
// percent sign is doubled because it starts a field code.
TEST_F(XdgAutostartTest, AProgramPathTheDesktopWouldSplitOrExpandIsQuoted) {
    const struct {
        std::string program;
        std::string exec;
    } cases[] = {
        {"/opt/kalbex/bin/kalbex", "/opt/kalbex/bin/kalbex"},
        {"/home/ann/My Tools/kalbex", R"("/home/ann/My Tools/kalbex")"},
        {"/home/ann/$HOME/100%/kalbex", R"("/home/ann/\\$HOME/100%%/kalbex")"},
        {R"(/tmp/a"b\c)", R"("/tmp/a\\"b\\\\c")"},
    };
    for (const auto& c : cases) {
        XdgAutostart a = autostart();
        ASSERT_TRUE(a.setEnabled(true, c.program)) << c.program;
        std::ifstream in(a.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("\nExec=" + c.exec + "\n"), std::string::npos) << text;
    }
    XdgAutostart a = autostart();
    // A line break would end the Exec line and turn the rest into a separate Hidden key, so the
    // path is refused.
    EXPECT_FALSE(a.setEnabled(true, "/tmp/a\nHidden=true"));
    ASSERT_TRUE(a.problem());
}
