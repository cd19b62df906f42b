/*
 * Answers a request for the design tool's canvas with a transform, where one can be had, and a
 * status text. The steps alternate between threads: context() checks the window in front on the
 * main thread, the tree is read through the runner, snapshotRead() decides whether to search the
 * captures for the selected layer, and finish() builds the answer. One Read object travels through
 * these steps, and only one thread works on it at a time. The window in front is checked again
 * after the background work, because the user may have switched.
 */
#include "designtool/FigmaContext.h"

#include <utility>

#include "designtool/SelectionOutline.h"

namespace kalbex {

namespace {

constexpr double referenceEdgeTolerance = 4;

const std::string screenPixels = "Screen pixels";
const std::string figmaPrefix = "Figma \u00B7 ";
// Built from figmaPrefix, so it has to stay below it: these strings are initialised in the order
// they are defined.
const std::string permissionRequired = figmaPrefix + "Accessibility support is off";
const std::string referenceSuffix = " \u00B7 selected layer reference";
const std::string noTransformSuffix = "; screen pixels";

}  // namespace

// Searches the part of the canvas on each captured display and accepts the outline only if exactly
// one display shows it; with two, nothing tells which is the layer.
std::optional<CanvasReference> findReference(const std::vector<CapturedDisplay>& captures,
                                             const CanvasTransform& transform, Size designSize,
                                             std::stop_token token) {
    std::optional<CanvasReference> found;
    int count = 0;
    for (const CapturedDisplay& capture : captures) {
        const DisplayGeometry& geometry = capture.geometry;
        const Rect& frame = geometry.frame;
        if (!transform.bounds.intersects(frame)) {
            continue;
        }
        Rect o = transform.bounds.intersection(frame);
        auto outline = findSelectionOutline(
            capture.image, geometry.rectToPixels(o), designSize,
            {transform.scale * geometry.scaleX(), transform.scale * geometry.scaleY()}, token);
        if (!outline) {
            continue;
        }
        found = CanvasReference{geometry.rectFromPixels(*outline), designSize, referenceEdgeTolerance};
        ++count;
    }
    if (count != 1) {
        return std::nullopt;
    }
    return found;
}

struct FigmaContext::Read {
    int processID = 0;
    std::uint64_t window = 0;
    double primaryScreenHeight = 0;
    std::vector<CapturedDisplay> captures;
    std::stop_token token;
    std::function<void(FigmaContextResult)> completion;
    FigmaAccessibilitySnapshot snapshot;
};

FigmaContext::FigmaContext(const FrontmostApplicationProviding& frontmost, AccessibilityTrust& trust,
                           const DisplayDiscovering& displays, std::shared_ptr<FigmaSnapshotReading> reader,
                           BackgroundRunning& runner)
    : frontmost_(frontmost),
      trust_(trust),
      displays_(displays),
      reader_(std::move(reader)),
      runner_(runner) {}

void FigmaContext::context(std::vector<CapturedDisplay> captures, std::stop_token token,
                           std::function<void(FigmaContextResult)> completion) {
    affinity_.check("FigmaContext::context");
    auto app = frontmost_.frontmostApplication();
    if (!app || app->bundleIdentifier != figmaBundleIdentifier) {
        completion({std::nullopt, screenPixels});
        return;
    }
    // Asked only once the design tool is known to be in front, so other applications do not lead
    // to this question.
    if (!trust_.isProcessTrusted(true)) {
        completion({std::nullopt, permissionRequired});
        return;
    }
    auto displays = displays_.displays();
    auto read = std::make_shared<Read>();
    read->processID = app->processID;
    read->window = app->window;
    // The first display counts as the primary one, whose height the flip to y up needs.
    read->primaryScreenHeight = displays.empty() ? 0 : displays.front().frame.height;
    read->captures = std::move(captures);
    read->token = token;
    read->completion = std::move(completion);

    // Expires with this object. The posted step then does nothing, and the completion is not
    // called.
    std::weak_ptr<int> alive = alive_;
    runner_.run(
        [this, alive, read, reader = reader_](std::stop_token) -> std::function<void()> {
            // Runs off the main thread and so uses only `read` and its own share of the reader,
            // not `this`. The token is not passed on: a read once begun goes to its end.
            read->snapshot = reader->read(read->processID);
            return [this, alive, read] {
                if (!alive.expired()) {
                    snapshotRead(read);
                }
            };
        },
        token);
}

void FigmaContext::snapshotRead(std::shared_ptr<Read> read) {
    affinity_.check("FigmaContext::snapshotRead");
    if (!stillFrontmost(*read)) {
        read->completion({std::nullopt, screenPixels});
        return;
    }
    auto transform = read->snapshot.canvasTransform(read->primaryScreenHeight);
    // Without a scale or a layer size there is nothing to search for, so the captures are left
    // alone.
    if (!transform || !read->snapshot.selectedSize) {
        finish(std::move(read), std::move(transform), std::nullopt);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    runner_.run(
        [this, alive, read, transform](std::stop_token stop) -> std::function<void()> {
            auto reference = findReference(read->captures, *transform, *read->snapshot.selectedSize, stop);
            return [this, alive, read, transform, reference] {
                if (!alive.expired()) {
                    finish(read, transform, reference);
                }
            };
        },
        read->token);
}

void FigmaContext::finish(std::shared_ptr<Read> read, std::optional<CanvasTransform> transform,
                          std::optional<CanvasReference> reference) {
    affinity_.check("FigmaContext::finish");
    if (transform && reference) {
        // The outline gives the layer's true extent on screen, which pins the scale better than the zoom.
        const Size& design = reference->designSize;
        // Averages both axes: 300 for 200 units and 160 for 100 units give (1.5 + 1.6) / 2 = 1.55.
        transform->scale =
            (reference->bounds.width / design.width + reference->bounds.height / design.height) * 0.5;
        transform->reference = reference;
    }
    // Also covers the time of the outline search; a result for a window no longer in front is
    // thrown away.
    if (!stillFrontmost(*read)) {
        read->completion({std::nullopt, screenPixels});
        return;
    }
    std::string status = figmaPrefix + read->snapshot.statusSummary();
    if (transform && transform->reference) {
        status += referenceSuffix;
    }
    if (!transform) {
        // Without a transform the text reads, for example, "Figma · unavailable: zoom; screen
        // pixels".
        status += noTransformSuffix;
    }
    read->completion({std::move(transform), std::move(status)});
}

bool FigmaContext::stillFrontmost(const Read& read) const {
    auto app = frontmost_.frontmostApplication();
    // Both must match, so changing to another window of the same process also discards the result.
    return app && app->processID == read.processID && app->window == read.window;
}

}  // namespace kalbex
