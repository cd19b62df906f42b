/*
 * Writes text through QtClipboard and reads it back with xclip, a separate X client, so the text
 * must really be available outside this process.
 */
#include "platform/qt/QtClipboard.h"

#include <gtest/gtest.h>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::runCommand;

TEST(QtClipboard, OtherProgramsReadTheLastTextWritten) {
    QtClipboard clipboard;
    clipboard.writeText("120 × 40 pt");
    auto first = runCommand("xclip", {"-selection", "clipboard", "-o"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.output, "120 × 40 pt");

    // A second write must replace the first.
    clipboard.writeText("8 px");
    auto second = runCommand("xclip", {"-selection", "clipboard", "-o"});
    EXPECT_EQ(second.output, "8 px");
}

}  // namespace
}  // namespace kalbex
