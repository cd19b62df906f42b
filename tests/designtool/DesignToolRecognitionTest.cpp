// Which active windows are the design tool: its desktop client by window class, a browser by the
// page title it shows.

#include <gtest/gtest.h>

#include "designtool/DesignToolRecognition.h"
#include "designtool/FigmaContext.h"

namespace kalbex {
namespace {

TEST(DesignToolRecognition, WindowsAreRecognisedByClassOrBrowserTitle) {
    struct Case {
        ActiveWindowFacts window;
        bool designTool;
    };
    const Case cases[] = {
        {{"figma-linux", "figma-linux", "Untitled"}, true},
        {{"Figma-Linux", "", ""}, true},
        {{"", "figma-linux", ""}, true},
        // A browser showing the design tool: the page title ends in "Figma" before the browser's name.
        {{"chromium", "Chromium", "Landing page \u2013 Figma - Chromium"}, true},
        {{"google-chrome", "Google-chrome", "Landing page \u2013 Figma - Google Chrome"}, true},
        {{"Navigator", "firefox-esr", "Landing page \u2013 Figma \u2014 Mozilla Firefox"}, true},
        {{"Navigator", "firefox", "Landing page \u2013 Figma"}, true},
        // The same browsers on other pages, and other programs whatever their title.
        {{"chromium", "Chromium", "Figma pricing plans - Chromium"}, false},
        {{"Navigator", "firefox", "Figma \u2014 Mozilla Firefox tips"}, false},
        {{"xterm", "XTerm", "vim notes-about-Figma"}, false},
        {{"", "", ""}, false},
    };
    for (const Case& c : cases) {
        auto identifier = designToolIdentifier(c.window);
        EXPECT_EQ(identifier.has_value(), c.designTool)
            << c.window.instanceName << " / " << c.window.className << " / " << c.window.title;
        if (identifier) {
            EXPECT_EQ(*identifier, figmaBundleIdentifier);
        }
    }
}

}  // namespace
}  // namespace kalbex
