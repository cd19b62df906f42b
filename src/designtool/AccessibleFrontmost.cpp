/*
 * Tells which application is in front, from one of two sources. With a window source, that source
 * answers and resolve() looks up a missing process identifier by window title; without one,
 * passStarting() queues a lookup of the active frame. A pass calls passStarting(), then resolve(),
 * and reads frontmostApplication() once the callback has run. Background jobs use just what they
 * captured; the functions they return change the members.
 */
#include "designtool/AccessibleFrontmost.h"

#include <utility>

#include "designtool/FigmaContext.h"

namespace kalbex {

AccessibleFrontmost::AccessibleFrontmost(const FrontmostApplicationProviding* windows,
                                         std::shared_ptr<AccessibleApplicationListing> listing,
                                         Recognition recognise, BackgroundRunning& runner)
    : windows_(windows), listing_(std::move(listing)), recognise_(std::move(recognise)), runner_(runner) {}

void AccessibleFrontmost::passStarting() {
    affinity_.check("AccessibleFrontmost::passStarting");
    if (windows_) {
        return;
    }
    // Until the new lookup answers, frontmostApplication() reports nothing instead of the previous
    // pass's application.
    activeFrame_.reset();
    std::weak_ptr<int> alive = alive_;
    runner_.run(
        [this, alive, listing = listing_](std::stop_token) -> std::function<void()> {
            auto applications = listing->applications();
            return [this, alive, applications = std::move(applications)] {
                // this may be gone by now, so the members are touched only while alive_ still
                // exists.
                if (!alive.expired()) {
                    activeFrame_ = applicationWithActiveFrame(applications, recognise_);
                }
            };
        },
        {});
}

void AccessibleFrontmost::resolve(std::stop_token token, std::function<void()> then) {
    affinity_.check("AccessibleFrontmost::resolve");
    std::weak_ptr<int> alive = alive_;
    if (!windows_) {
        // The lookup passStarting() queued answers first: one thread runs them in order.
        runner_.run(
            [alive, then = std::move(then)](std::stop_token) -> std::function<void()> {
                return [alive, then] {
                    if (!alive.expired()) {
                        then();
                    }
                };
            },
            token);
        return;
    }
    auto app = windows_->frontmostApplication();
    // A lookup is worth its cost only for a Figma window without a process identifier that found_
    // does not already cover.
    const bool needed = app && app->processID == 0 && app->bundleIdentifier == figmaBundleIdentifier &&
                        !(found_ && found_->window == app->window);
    if (!needed) {
        // Here the callback runs before resolve() returns; on the other paths it is left to the
        // runner.
        then();
        return;
    }
    runner_.run(
        [this, alive, listing = listing_, window = app->window, title = app->windowTitle,
         then = std::move(then)](std::stop_token stop) -> std::function<void()> {
            std::optional<int> processID;
            // A cancelled job skips the blocking listing, yet its continuation still calls then().
            if (!stop.stop_requested()) {
                processID = processWithFrameTitled(listing->applications(), title);
            }
            return [this, alive, window, processID, then] {
                if (alive.expired()) {
                    return;
                }
                // A lookup cut short is tried again by the next pass.
                if (processID) {
                    found_ = Found{window, processID};
                }
                then();
            };
        },
        token);
}

std::optional<FrontmostApplication> AccessibleFrontmost::frontmostApplication() const {
    affinity_.check("AccessibleFrontmost::frontmostApplication");
    if (!windows_) {
        return activeFrame_;
    }
    auto app = windows_->frontmostApplication();
    // Matching the window keeps a stored identifier from reaching another one: found for window 7,
    // it leaves window 8 at 0.
    if (app && app->processID == 0 && found_ && found_->window == app->window && found_->processID) {
        app->processID = *found_->processID;
    }
    return app;
}

}  // namespace kalbex
