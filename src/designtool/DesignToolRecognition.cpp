/*
 * Decides whether a window shows the design tool, from its instance name, class and title. A
 * window of the desktop client is accepted by name alone, while a browser window also needs a page
 * title ending in "Figma". Names are lowered before they are compared, so their ASCII case does
 * not matter; the title is compared as it stands.
 */
#include "designtool/DesignToolRecognition.h"

#include <algorithm>
#include <array>

#include "designtool/FigmaContext.h"

namespace kalbex {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

constexpr std::string_view desktopClient = "figma-linux";

// Browsers by WM_CLASS (lower case) and the name they append to the page title.
struct Browser {
    std::string_view windowClass;
    std::string_view titleSuffix;
};
constexpr std::array<Browser, 9> browsers = {{
    {"chromium", "Chromium"},
    {"chromium-browser", "Chromium"},
    {"google-chrome", "Google Chrome"},
    {"firefox", "Mozilla Firefox"},
    {"firefox-esr", "Mozilla Firefox"},
    {"navigator", "Mozilla Firefox"},  // Firefox's instance name
    {"brave-browser", "Brave"},
    {"microsoft-edge", "Microsoft Edge"},
    {"vivaldi-stable", "Vivaldi"},
}};

bool endsWith(std::string_view text, std::string_view end) {
    // The sizes are compared first because the subtraction would wrap round for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The page's own title: the browser's name after a dash (hyphen, en or em dash) taken off.
std::string_view pageTitle(std::string_view title, std::string_view browserName) {
    if (!endsWith(title, browserName)) {
        return title;
    }
    std::string_view rest = title.substr(0, title.size() - browserName.size());
    // With "Chromium", the title "Draft - Figma - Chromium" has become "Draft - Figma - " here,
    // and "Draft - Figma" is returned.
    for (std::string_view dash : {" - ", " \u2013 ", " \u2014 "}) {
        if (endsWith(rest, dash)) {
            return rest.substr(0, rest.size() - dash.size());
        }
    }
    return title;
}

}  // namespace

std::optional<std::string> designToolIdentifier(const ActiveWindowFacts& window) {
    const std::string instance = lowered(window.instanceName);
    const std::string windowClass = lowered(window.className);
    if (instance == desktopClient || windowClass == desktopClient) {
        return std::string(figmaBundleIdentifier);
    }
    for (const Browser& browser : browsers) {
        if (instance != browser.windowClass && windowClass != browser.windowClass) {
            continue;
        }
        if (endsWith(pageTitle(window.title, browser.titleSuffix), "Figma")) {
            return std::string(figmaBundleIdentifier);
        }
        // The first matching row decides: a known browser on another page ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kalbex
