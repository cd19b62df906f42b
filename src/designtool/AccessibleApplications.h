#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Services.h"

namespace kalbex {

// A top-level frame of an application on the desktop's accessibility bus.
struct AccessibleFrame {
    std::string title;
    bool active = false;
    friend bool operator==(const AccessibleFrame&, const AccessibleFrame&) = default;
};

// An application on the accessibility bus, as far as finding the window in front goes.
struct AccessibleApplication {
    int processID = 0;
    std::string name;  // the toolkit's name for it ("Chromium", "Firefox")
    std::vector<AccessibleFrame> frames;
    friend bool operator==(const AccessibleApplication&, const AccessibleApplication&) = default;
};

class AccessibleApplicationListing {
  public:
    virtual ~AccessibleApplicationListing() = default;
    // The applications on the bus with their frames; empty without a bus. Blocking: the reading
    // thread only.
    virtual std::vector<AccessibleApplication> applications() = 0;
};

// The application whose frame is active, as the frontmost application: the toolkit's name stands in
// for the window class (spaces as dashes: "Google Chrome" is google-chrome) and the frame's title for
// the window's. Absent when no frame is active.
std::optional<FrontmostApplication> applicationWithActiveFrame(
    const std::vector<AccessibleApplication>& applications,
    const std::function<std::optional<std::string>(const ActiveWindowFacts&)>& recognise);

// The process of the application with a frame of this title (an active one first where several have
// it); absent when none has, or the title is empty.
std::optional<int> processWithFrameTitled(const std::vector<AccessibleApplication>& applications,
                                          std::string_view title);

}  // namespace kalbex
