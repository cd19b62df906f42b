/*
 * Reads the canvas area, zoom, interface scale and selected layer size from an accessibility tree
 * and turns them into a canvas transform. One FigmaWalk serves one read: it scans the menu bar,
 * visits the focused window depth first, then asks again for what must not have changed meanwhile.
 * Its deadline and failure flag are shared by these steps, so trouble in an early one can cost the
 * canvas bounds at the end. Texts of controls go through parsePercentage and parseDecimal, which
 * answer nothing for text they cannot use.
 */
#include "designtool/FigmaAccessibilitySnapshot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/MeasuredValue.h"

namespace kalbex {

namespace {

constexpr double messagingTimeout = 0.02;
constexpr auto readDuration = std::chrono::milliseconds(250);
// Counts the elements entered by visit(); those of the menu scan are bounded by the deadline
// alone.
constexpr int elementBudget = 2000;
// The window itself has depth 0, so 40 levels are read.
constexpr int deepestDepth = 39;

constexpr std::string_view singleSelectionDescription = "Figma Design, 1 item selected";
constexpr std::string_view interfaceScaleTitle = "Interface Scale";
constexpr std::string_view canvasClass = "gpu-view-content";

constexpr std::array<std::string_view, 3> zoomControlRoles = {"AXButton", "AXPopUpButton", "AXTextField"};
// Shares three roles with zoomControlRoles, so a zoom control is also recorded as an excluded
// area.
constexpr std::array<std::string_view, 10> excludedRoles = {
    "AXToolbar", "AXButton", "AXPopUpButton", "AXCheckBox", "AXTextField",
    "AXSlider",  "AXLink",   "AXRadioGroup",  "AXDialog",   "AXMenu"};
// Nothing below these roles is read, which keeps long lists from using up the element budget.
constexpr std::array<std::string_view, 4> leafRoles = {"AXOutline", "AXTable", "AXRow", "AXStaticText"};

template <std::size_t N>
bool isOneOf(std::string_view role, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), role) != list.end();
}

// Other error codes merely leave the attribute absent; these also make finish() drop the canvas
// bounds.
bool isHardFailure(int code) {
    return code == axerror::apiDisabled || code == axerror::cannotComplete ||
           code == axerror::invalidUIElement;
}

bool containsZoom(std::string_view text) {
    constexpr std::string_view word = "zoom";
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [&](char a, char b) { return lower(a) == b; });
    return it != text.end();
}

// One code point of UTF-8 at `pos`: its value and length; a stray byte reads as itself.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t pos) {
    auto b = static_cast<unsigned char>(s[pos]);
    // The top bits of the first byte give the length. A continuation byte or an impossible first
    // byte gives 0 and is handled as a stray byte below.
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || pos + length > s.size()) {
        // The length is at least 1 on every path, so the loops that advance by it come to an end.
        return {b, 1};
    }
    // Keeps the payload bits of the first byte. U+202F is E2 80 AF: the mask 0x0F leaves 2, the
    // next byte makes it 0x80, and the last one 0x202F.
    char32_t c = b & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return {b, 1};
        }
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

// White space and line breaks, the Unicode way: designs often put a narrow no-break space before '%'.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Goes forward once, because UTF-8 is decoded from the front: `first` stops at the first visible
// character and `end` moves past each later one. Text of white space alone leaves `first` at the
// size and `end` at 0, which gives an empty view.
std::string_view trimWhiteSpace(std::string_view s) {
    std::size_t first = s.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        auto [c, length] = decodeAt(s, pos);
        if (!isWhiteSpace(c)) {
            first = std::min(first, pos);
            end = pos + length;
        }
        pos += length;
    }
    return first < end ? s.substr(first, end - first) : std::string_view();
}

bool isPositiveFinite(double v) {
    return std::isfinite(v) && v > 0;
}

// The state of one read, shared by every visit.
class FigmaWalk {
  public:
    // The time starts at construction, so the menu scan, the visit and the checks in finish()
    // share the 250 ms.
    explicit FigmaWalk(const MonotonicClock& clock) : clock_(clock), deadline_(clock.now() + readDuration) {}

    void scanInterfaceScale(AccessibilityElement& application);
    void visit(const AccessibilityElementRef& node, int depth);
    void finish(AccessibilityElement& application, const AccessibilityElementRef& window);
    // Moves the snapshot out, so it is the last call on a walk.
    FigmaAccessibilitySnapshot take() { return std::move(snapshot_); }

    // Every attribute read goes through here. A passed deadline, an error, a value of another type
    // and a null element all come back as absent, but only an error can set the hard failure flag.
    template <typename T>
    std::optional<T> attribute(AccessibilityElement& element, std::string_view name) {
        // Tested before the request, so a request already under way can still end after the
        // deadline.
        if (expired()) {
            return std::nullopt;
        }
        AccessibilityValue value = element.copyAttributeValue(name);
        if (auto* error = std::get_if<AccessibilityError>(&value)) {
            hardFailure_ = hardFailure_ || isHardFailure(error->code);
            return std::nullopt;
        }
        if (auto* typed = std::get_if<T>(&value)) {
            if constexpr (std::is_same_v<T, AccessibilityElementRef>) {
                // Lets callers dereference a single element without a test. Elements inside a list
                // are not checked here, so loops over children test each one.
                if (!*typed) {
                    return std::nullopt;
                }
            }
            return std::move(*typed);
        }
        return std::nullopt;
    }

  private:
    bool expired() const { return clock_.now() >= deadline_; }
    std::string text(AccessibilityElement& element, std::string_view name) {
        return attribute<std::string>(element, name).value_or(std::string());
    }
    std::vector<AccessibilityElementRef> children(AccessibilityElement& element) {
        return attribute<std::vector<AccessibilityElementRef>>(element, axattr::children)
            .value_or(std::vector<AccessibilityElementRef>());
    }
    std::optional<Rect> frame(AccessibilityElement& element);

    const MonotonicClock& clock_;
    std::chrono::steady_clock::time_point deadline_;
    int remainingBudget_ = elementBudget;
    bool complete_ = true;
    bool hardFailure_ = false;
    bool singleSelection_ = false;
    std::optional<double> width_;
    std::optional<double> height_;
    std::optional<double> rotation_;
    // Set together with the canvas bounds, so that finish() measures the same element again.
    AccessibilityElementRef canvasElement_;
    AccessibilityElementRef zoomElement_;
    std::string zoomDescription_;
    FigmaAccessibilitySnapshot snapshot_;
};

std::optional<Rect> FigmaWalk::frame(AccessibilityElement& element) {
    auto position = attribute<Point>(element, axattr::position);
    if (!position) {
        return std::nullopt;
    }
    auto size = attribute<Size>(element, axattr::size);
    if (!size) {
        return std::nullopt;
    }
    // A side of exactly 1 is refused too; canvasTransform() applies the same limit.
    if (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(size->width) ||
        !std::isfinite(size->height) || !(size->width > 1) || !(size->height > 1)) {
        return std::nullopt;
    }
    return Rect(*position, *size);
}

// Goes down from the menu bar through bar items, menus, the "Interface Scale" item and its
// submenus. After the deadline the child lists come back empty, so the nested loops run out
// quickly. It does not stop at the first hit: a later greyed-out percentage replaces an earlier
// one.
void FigmaWalk::scanInterfaceScale(AccessibilityElement& application) {
    auto menuBar = attribute<AccessibilityElementRef>(application, axattr::menuBar);
    if (!menuBar) {
        return;
    }
    for (const auto& barItem : children(**menuBar)) {
        if (!barItem) {
            continue;
        }
        for (const auto& menu : children(*barItem)) {
            if (!menu) {
                continue;
            }
            for (const auto& menuItem : children(*menu)) {
                if (!menuItem || text(*menuItem, axattr::title) != interfaceScaleTitle) {
                    continue;
                }
                for (const auto& submenu : children(*menuItem)) {
                    if (!submenu) {
                        continue;
                    }
                    for (const auto& item : children(*submenu)) {
                        if (!item) {
                            continue;
                        }
                        std::string title = text(*item, axattr::title);
                        // An item whose state cannot be read is not taken for greyed out. A
                        // disabled "125%" gives 1.25, and a disabled item without a percentage
                        // changes nothing.
                        auto enabled = attribute<bool>(*item, axattr::enabled);
                        // The current scale is the one item the menu greys out.
                        if (enabled && !*enabled) {
                            if (auto scale = parsePercentage(title)) {
                                snapshot_.interfaceScale = scale;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Needs a non-null node. Parents are handled before their children, and where several elements
// match, the later usable one replaces the earlier, except for the excluded areas, which are
// collected.
void FigmaWalk::visit(const AccessibilityElementRef& node, int depth) {
    AccessibilityElement& element = *node;
    if (remainingBudget_ < 1 || depth > deepestDepth || expired()) {
        // Cutting off even one branch marks the whole walk incomplete, since the part not read
        // could hold another canvas or an area to exclude.
        complete_ = false;
        return;
    }
    --remainingBudget_;

    std::string role = text(element, axattr::role);
    std::string description = text(element, axattr::description);

    if (description == singleSelectionDescription) {
        singleSelection_ = true;
    }
    if (role == "AXTextField" && (description == "Width" || description == "Height")) {
        if (auto value = attribute<std::string>(element, axattr::value)) {
            auto number = parseDecimal(*value);
            // An unusable text keeps the number found before, so width_ and height_ are positive
            // and finite whenever they are set.
            if (number && isPositiveFinite(*number)) {
                (description == "Width" ? width_ : height_) = number;
            }
        }
    }
    if (role == "AXIncrementor" && description == "Rotation") {
        if (auto value = attribute<std::string>(element, axattr::value)) {
            std::string digits;
            // Copies the text without its degree signs, by code point because the sign takes two
            // bytes in UTF-8: "0°" becomes "0".
            for (std::size_t pos = 0; pos < value->size();) {
                auto [c, length] = decodeAt(*value, pos);
                if (c != U'°') {
                    digits.append(*value, pos, length);
                }
                pos += length;
            }
            // Unlike width and height, an unreadable rotation clears an earlier one, and finish()
            // then reports no selected size.
            rotation_ = parseDecimal(digits);
        }
    }
    if (role == "AXGroup") {
        auto classes = attribute<std::vector<std::string>>(element, axattr::domClassList);
        if (classes && std::find(classes->begin(), classes->end(), canvasClass) != classes->end()) {
            // A canvas group without a usable frame is passed over, so bounds and element found
            // earlier stay a pair.
            if (auto bounds = frame(element)) {
                snapshot_.canvasBounds = bounds;
                canvasElement_ = node;
            }
        }
    }
    if (isOneOf(role, zoomControlRoles) && containsZoom(description)) {
        std::string title = text(element, axattr::title);
        std::string value = text(element, axattr::value);
        // The value is tried first, then the title, then the description; the first that holds a
        // usable percentage wins.
        auto zoom = parsePercentage(value);
        if (!zoom) {
            zoom = parsePercentage(title);
        }
        if (!zoom) {
            zoom = parsePercentage(description);
        }
        if (zoom) {
            snapshot_.zoom = zoom;
            zoomElement_ = node;
            // Kept word for word, because finish() compares it with a fresh reading.
            zoomDescription_ = description;
        }
    }
    if (isOneOf(role, excludedRoles)) {
        if (auto bounds = frame(element)) {
            snapshot_.excludedBounds.push_back(*bounds);
        }
    }
    if (!isOneOf(role, leafRoles)) {
        for (const auto& child : children(element)) {
            if (child) {
                visit(child, depth + 1);
            }
        }
    }
}

void FigmaWalk::finish(AccessibilityElement& application, const AccessibilityElementRef& window) {
    // Needs rotation 0, as the box around a turned layer does not have the layer's own width and
    // height. This comes before the stability checks, so the size remains even when the canvas
    // bounds are dropped.
    if (singleSelection_ && rotation_ && *rotation_ == 0 && width_ && height_) {
        snapshot_.selectedSize = Size{*width_, *height_};
    }

    // The canvas frame is only trusted when nothing moved or failed while the tree was read.
    bool stable = complete_ && !hardFailure_;
    if (stable) {
        // If the focus went to another window during the walk, the bounds belong to a window no
        // longer in front.
        auto again = attribute<AccessibilityElementRef>(application, axattr::focusedWindow);
        stable = again && (*again)->isEqual(*window);
    }
    if (stable) {
        // The second reading must match exactly. A frame that can no longer be read is absent and
        // so differs from the stored one, which also counts as unstable.
        stable = canvasElement_ && snapshot_.canvasBounds && frame(*canvasElement_) == snapshot_.canvasBounds;
    }
    if (stable && zoomElement_) {
        stable = attribute<std::string>(*zoomElement_, axattr::description) == zoomDescription_;
    }
    // The readings just made can themselves fail or pass the deadline, so both are tested once
    // more at the end.
    stable = stable && !hardFailure_ && !expired();
    if (!stable) {
        snapshot_.canvasBounds.reset();
    }
}

}  // namespace

FigmaAccessibilitySnapshot FigmaAccessibilitySnapshot::read(Accessibility& accessibility,
                                                            const MonotonicClock& clock, int processID) {
    AccessibilityElementRef application = accessibility.applicationElement(processID);
    if (!application) {
        return {};
    }
    application->setMessagingTimeout(messagingTimeout);
    FigmaWalk walk(clock);
    // Comes before the window is looked up, so the interface scale can be known even when no
    // window has the focus.
    walk.scanInterfaceScale(*application);
    auto window = walk.attribute<AccessibilityElementRef>(*application, axattr::focusedWindow);
    if (!window) {
        return walk.take();
    }
    walk.visit(*window, 0);
    walk.finish(*application, *window);
    return walk.take();
}

std::optional<CanvasTransform> FigmaAccessibilitySnapshot::canvasTransform(double primaryScreenHeight) const {
    if (!zoom || !isPositiveFinite(*zoom) || !interfaceScale || !isPositiveFinite(*interfaceScale) ||
        !canvasBounds) {
        return std::nullopt;
    }
    const Rect& canvas = *canvasBounds;
    if (!std::isfinite(canvas.x) || !std::isfinite(canvas.y) || !std::isfinite(canvas.width) ||
        !std::isfinite(canvas.height) || !(canvas.width > 1) || !(canvas.height > 1) ||
        !std::isfinite(primaryScreenHeight)) {
        return std::nullopt;
    }
    double scale = *zoom * *interfaceScale;
    // Tested again because the product of two valid factors can still overflow or shrink to 0.
    // Normally 0.5 zoom and 1.25 interface scale give 0.625.
    if (!isPositiveFinite(scale)) {
        return std::nullopt;
    }

    // Keep only the outermost of nested excluded areas: the inner ones add nothing to the test.
    std::vector<Rect> kept;
    for (const Rect& r : excludedBounds) {
        if (!canvas.intersects(r)) {
            continue;
        }
        if (std::any_of(kept.begin(), kept.end(), [&](const Rect& k) { return k.contains(r); })) {
            continue;
        }
        // A larger area may come after smaller ones it covers, so those are removed now; the
        // result does not hang on the order in which the tree was read.
        std::erase_if(kept, [&](const Rect& k) { return r.contains(k); });
        kept.push_back(r);
    }

    // Turns y down into y up: on a screen 1000 high, an area from y 100 to 300 gets its lower edge
    // at 1000 - 300 = 700. Width and height stay the same.
    auto flip = [primaryScreenHeight](const Rect& r) {
        return Rect(r.x, primaryScreenHeight - r.maxY(), r.width, r.height);
    };
    CanvasTransform transform;
    transform.bounds = flip(canvas);
    transform.scale = scale;
    for (const Rect& r : kept) {
        transform.excludedBounds.push_back(flip(r));
    }
    transform.approximate = true;
    transform.source = MeasurementSource::figma;
    return transform;
}

std::string FigmaAccessibilitySnapshot::statusSummary() const {
    std::vector<std::string_view> missing;
    if (!zoom) {
        missing.push_back("zoom");
    }
    if (!canvasBounds) {
        missing.push_back("canvas bounds");
    }
    if (!interfaceScale) {
        missing.push_back("interface scale");
    }
    // Past this return zoom and interface scale are both present, so they can be dereferenced
    // below. A missing selected size is not reported, since the transform does not need it.
    if (!missing.empty()) {
        std::string phrase = "unavailable: ";
        for (std::size_t i = 0; i < missing.size(); ++i) {
            phrase += (i > 0 ? ", " : "");
            phrase += missing[i];
        }
        return phrase;
    }
    return "\u2248" + formatMeasurement(*zoom * 100) + "% zoom \u00B7 " +
           formatMeasurement(*interfaceScale * 100) + "% interface";
}

std::optional<double> parseDecimal(std::string_view text) {
    // from_chars reads the C locale's form whatever the process locale is, but takes no '+'.
    if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12 px" is refused rather than read as 12. from_chars also
    // accepts "inf" and "nan", which is why callers that need a usable size or factor test with
    // isPositiveFinite.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parsePercentage(std::string_view text) {
    std::size_t sign = std::string_view::npos;
    // Steps by code point because two of the three signs take several bytes, and stops at the
    // first: "50% of 80%" gives 0.5.
    for (std::size_t pos = 0; pos < text.size();) {
        auto [c, length] = decodeAt(text, pos);
        if (c == U'%' || c == U'\uFF05' || c == U'\u066A') {
            sign = pos;
            break;
        }
        pos += length;
    }
    if (sign == std::string_view::npos) {
        return std::nullopt;
    }
    // Everything before the sign must be the number: "Zoom 100%" leaves "Zoom 100" and gives
    // nothing.
    std::string number(trimWhiteSpace(text.substr(0, sign)));
    std::replace(number.begin(), number.end(), ',', '.');
    auto value = parseDecimal(number);
    if (!value || !isPositiveFinite(*value)) {
        return std::nullopt;
    }
    return *value / 100;
}

}  // namespace kalbex
