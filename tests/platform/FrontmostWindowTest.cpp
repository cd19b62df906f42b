/*
 * Tests the choice of the window in front from a plain list, with no desktop involved. An
 * activated window is preferred, and among several the one with the latest activation. Failing
 * that, the window remembered from the start of the pass is used if it is still listed. Windows
 * with the program's own app ID are passed over in both steps.
 */
#include "platform/FrontmostWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kalbex {
namespace {

ListedWindow window(std::uint64_t serial, std::string appID, bool activated, std::uint64_t activatedAt = 0) {
    // The title is made from the serial, and the activation stamp defaults to 0.
    return {serial, std::move(appID), "title " + std::to_string(serial), activated, activatedAt};
}

TEST(FrontmostWindow, TheActivatedWindowElseTheOneRememberedAtThePassStart) {
    const ListedWindow editor = window(1, "org.gnome.TextEditor", false, 1);
    const ListedWindow figma = window(2, "figma-linux", true, 3);
    // Same serial 2 as above with the activation gone: one window in two states, not two windows.
    const ListedWindow figmaIdle = window(2, "figma-linux", false, 3);
    const ListedWindow terminal = window(3, "foot", true, 2);
    const ListedWindow terminalLater = window(3, "foot", true, 4);
    // Activated with the highest stamp of all, 5, so it would win if its app ID were not excluded.
    const ListedWindow ours = window(4, "kalbex", true, 5);
    struct Case {
        const char* name;
        std::vector<ListedWindow> windows;
        std::optional<std::uint64_t> remembered;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {
        {"no windows", {}, std::nullopt, std::nullopt},
        {"the activated one wins over the remembered one", {editor, figma}, 1, 2},
        {"none activated and nothing remembered", {editor, figmaIdle}, std::nullopt, std::nullopt},
        {"none activated: the one in front when the pass began", {editor, figmaIdle}, 2, 2},
        {"the remembered window has closed", {editor}, 2, std::nullopt},
        {"two activated (two seats): the later activation", {figma, terminal}, std::nullopt, 2},
        {"two activated, the other one later", {figma, terminalLater}, std::nullopt, 3},
        {"our own window never counts", {figmaIdle, ours}, 2, 2},
        {"our own window remembered counts neither", {ours}, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        // A null result means that no window qualifies and is compared as an empty optional. With
        // stamps 3 and 2 the answer is serial 2; once the terminal has stamp 4 it is serial 3.
        const ListedWindow* front = frontmostWindow(c.windows, c.remembered, "kalbex");
        EXPECT_EQ(front ? std::optional(front->serial) : std::nullopt, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kalbex
