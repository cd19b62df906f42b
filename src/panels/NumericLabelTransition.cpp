/*
 * Works out which characters of a changing number roll and how far they have come. show() records
 * the old text, the new one and the start time; frame() derives the picture from these and the
 * time passed in, so drawing changes no state and a roll ends by time passing. Both need times
 * from the same clock.
 */
#include "panels/NumericLabelTransition.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalbex {

std::optional<PresentationAnimation> NumericLabelTransition::animation(bool reduceMotion) {
    if (reduceMotion) {
        return std::nullopt;
    }
    return PresentationAnimation::easeOut(duration);
}

std::vector<NumericLabelTransition::Slot> NumericLabelTransition::slots(const std::u32string& from,
                                                                        const std::u32string& to) {
    size_t shortest = std::min(from.size(), to.size());
    size_t prefix = 0;
    while (prefix < shortest && from[prefix] == to[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    // The bound keeps the suffix out of the prefix: from "11" to "111" the prefix takes 2, the
    // suffix stays 0 and the last 1 rolls in. Overlapping counts would wrap the unsigned
    // subtractions below.
    while (suffix < shortest - prefix && from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix]) {
        ++suffix;
    }
    size_t fromMiddle = from.size() - prefix - suffix;
    size_t toMiddle = to.size() - prefix - suffix;
    size_t middle = std::max(fromMiddle, toMiddle);

    std::vector<Slot> result;
    result.reserve(prefix + middle + suffix);
    for (size_t i = 0; i < prefix; ++i) {
        result.push_back({from[i], from[i]});
    }
    // The middles line up at their right ends; the shorter one has nothing in its leading slots.
    for (size_t i = 0; i < middle; ++i) {
        Slot slot;
        // From "199" to "1200" the middles are "99" and "200": slot 0 has only the incoming 2,
        // slot 1 rolls 9 to 0.
        if (i + fromMiddle >= middle) {
            slot.outgoing = from[prefix + i + fromMiddle - middle];
        }
        if (i + toMiddle >= middle) {
            slot.incoming = to[prefix + i + toMiddle - middle];
        }
        result.push_back(slot);
    }
    for (size_t i = from.size() - suffix; i < from.size(); ++i) {
        result.push_back({from[i], from[i]});
    }
    return result;
}

double NumericLabelTransition::easeOut(double t) {
    // Written as a negation so that NaN gives 0 too.
    if (!(t > 0)) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    // x(u) = 3(1-u)u²·0.58 + u³ and y(u) = 3(1-u)u² + u³ for the control points (0, 0)
    // and (0.58, 1). x rises monotonically, so bisection finds the u of t.
    auto x = [](double u) { return 3 * (1 - u) * u * u * 0.58 + u * u * u; };
    double lo = 0;
    double hi = 1;
    for (int i = 0; i < 40; ++i) {
        double mid = (lo + hi) / 2;
        (x(mid) < t ? lo : hi) = mid;
    }
    double u = (lo + hi) / 2;
    return 3 * (1 - u) * u * u + u * u * u;
}

bool NumericLabelTransition::show(const std::u32string& text, double now) {
    // Without shown_, an empty first text would not count as shown and the text after it would not
    // roll.
    if (shown_ && text == text_) {
        return false;
    }
    bool first = !shown_;
    shown_ = true;
    previous_ = std::exchange(text_, text);
    if (first || reduceMotion_) {
        rollStart_.reset();
        return false;
    }
    rollStart_ = now;
    return true;
}

bool NumericLabelTransition::isRolling(double now) const {
    return rollStart_ && now - *rollStart_ < duration;
}

NumericLabelTransition::Frame NumericLabelTransition::frame(double now) const {
    if (!isRolling(now)) {
        return {slots(text_, text_), 1};
    }
    // Halfway, 0.09 s in, the rise is already about 0.68.
    return {slots(previous_, text_), easeOut((now - *rollStart_) / duration)};
}

}  // namespace kalbex
