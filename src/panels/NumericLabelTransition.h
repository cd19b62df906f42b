#pragma once

// Animated number text. When the shown value changes, the characters that differ roll: the old one
// rises out of its slot while the new one rises in from below, over an ease-out of 0.18 s. Characters
// the two texts share at their start and end stay still, and the changed middles line up at their
// right ends, where the units digits are. With reduced motion the text simply changes.
//
// The shown value is its text: two values that read the same have nothing to roll. Times are seconds
// on any monotonic clock the caller chooses. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "panels/PresentationScheduling.h"

namespace kalbex {

class NumericLabelTransition {
  public:
    static constexpr double duration = 0.18;

    // One character position of the text being drawn. A still slot has outgoing == incoming.
    // `outgoing` is absent where the new text grew, `incoming` where it shrank.
    struct Slot {
        std::optional<char32_t> outgoing;
        std::optional<char32_t> incoming;
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    // How far the roll has come at a moment: the eased fraction (0 to 1) by which every changing slot
    // has moved up one line; at 1 only the incoming characters are left.
    struct Frame {
        std::vector<Slot> slots;
        double rise = 1;
    };

    explicit NumericLabelTransition(bool reduceMotion = false) : reduceMotion_(reduceMotion) {}

    // The animation of a change: an ease-out of `duration`, none with reduced motion.
    static std::optional<PresentationAnimation> animation(bool reduceMotion);

    // The slots from `from` to `to`, left to right.
    static std::vector<Slot> slots(const std::u32string& from, const std::u32string& to);

    // The standard ease-out curve (control points (0, 0) and (0.58, 1)) at linear progress `t`.
    static double easeOut(double t);

    // Turning reduced motion on ends a running roll.
    void setReduceMotion(bool reduceMotion) {
        reduceMotion_ = reduceMotion;
        if (reduceMotion) {
            rollStart_.reset();
        }
    }
    bool reduceMotion() const { return reduceMotion_; }

    // Shows `text` from `now` on. The first text and a text equal to the one shown do not roll; a
    // change during a roll starts the next roll from the text the running one was heading to.
    // Returns whether a roll started.
    bool show(const std::u32string& text, double now);

    const std::u32string& text() const { return text_; }
    bool isRolling(double now) const;
    Frame frame(double now) const;

  private:
    bool reduceMotion_;
    std::u32string text_;
    std::u32string previous_;
    bool shown_ = false;
    std::optional<double> rollStart_;
};

}  // namespace kalbex
