#pragma once

// The two small controls under the zoom lens: the wheel of zoom factors and the "Live"/"Freezed"
// label. What they show, and when a change animates; the views only paint it. Main thread only.

#include <array>
#include <optional>
#include <string>

namespace kalbex {

// A cubic timing curve through (0, 0), (x1, y1), (x2, y2) and (1, 1) over `duration` seconds.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    double duration = 0;
    // The curve's progress at linear time `t` (0 to 1).
    double at(double t) const;
};

// A value moving from one number to another along a timing curve, read at any moment (seconds on
// a monotonic clock). Without a curve, or before it is started, it stands at its target.
class CurveTransition {
  public:
    explicit CurveTransition(double value = 0) : from_(value), to_(value) {}
    // Moves to `target` from where it is at `now`: along `curve`, or at once without one.
    void moveTo(double target, double now, std::optional<TimingCurve> curve);
    double value(double now) const;
    double target() const { return to_; }
    bool isMoving(double now) const;

  private:
    double from_;
    double to_;
    double start_ = 0;
    std::optional<TimingCurve> curve_;
};

namespace ZoomControls {

inline constexpr std::array<int, 4> factors = {2, 4, 8, 16};
inline constexpr double wheelSpacing = 15;
inline constexpr TimingCurve wheelCurve{0.77, 0, 0.175, 1, 0.2};
inline constexpr TimingCurve modeCurve{0.23, 1, 0.32, 1, 0.2};
inline constexpr const char* liveText = "Live";
inline constexpr const char* frozenText = "Freezed";

// 0 to 3 for the factors 2, 4, 8 and 16; absent for any other.
std::optional<int> wheelIndex(int factor);
// "2x", "4x", …
std::string factorText(int factor);

// An entry of the wheel `distance` places from the selected one (fractional while it rolls).
struct WheelEntryLook {
    double opacity = 1;
    double blur = 0;      // radius in points
    double rotation = 0;  // degrees about the horizontal axis
    double offset = 0;    // points downwards
};
WheelEntryLook wheelEntry(double distance, double spacing = wheelSpacing);

// The two words at a moment of the cross-fade: `frozen` is 0 for "Live", 1 for "Freezed".
struct ModeLook {
    double liveOpacity = 1;
    double liveBlur = 0;
    double frozenOpacity = 0;
    double frozenBlur = 4;
};
ModeLook modeLook(double frozen, bool reduceMotion);

// What the mode label presents. The first state after creation or a reset shows at once; later
// changes animate; presenting the same state again changes nothing.
class ModeState {
  public:
    struct Change {
        bool frozen;
        bool animated;
    };
    std::optional<Change> present(bool frozen);
    void reset() { presented_.reset(); }

  private:
    std::optional<bool> presented_;
};

// What the wheel presents, by factor; other factors are ignored.
class ScaleState {
  public:
    struct Change {
        int index;
        bool animated;
    };
    std::optional<Change> present(int factor);
    void reset() { selected_.reset(); }
    std::optional<int> selected() const { return selected_; }

  private:
    std::optional<int> selected_;
};

}  // namespace ZoomControls

}  // namespace kalbex
