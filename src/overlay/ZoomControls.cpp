/*
 * Turns a change of mode or zoom factor into the numbers a view paints. The two present() methods
 * report a change once and say whether to animate it. A CurveTransition can then carry a number
 * along a TimingCurve, and wheelEntry() and modeLook() map such a number to opacity, blur,
 * rotation and offset. The caller passes the time in, so nothing here reads a clock.
 */
#include "overlay/ZoomControls.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

double TimingCurve::at(double t) const {
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0)) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    auto bezier = [](double a, double b, double u) {
        return 3 * (1 - u) * (1 - u) * u * a + 3 * (1 - u) * u * u * b + u * u * u;
    };
    // x rises monotonically when both control x values lie within 0 to 1: bisection finds u.
    double lo = 0;
    double hi = 1;
    // Forty halvings narrow u to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        double mid = (lo + hi) / 2;
        (bezier(x1, x2, mid) < t ? lo : hi) = mid;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

void CurveTransition::moveTo(double target, double now, std::optional<TimingCurve> curve) {
    // Must come first: value() still needs the old target, start and curve, so a move begun midway
    // starts without a jump.
    from_ = value(now);
    to_ = target;
    start_ = now;
    // Dropping a zero duration keeps the division in value() from dividing by zero.
    curve_ = curve && curve->duration > 0 ? curve : std::nullopt;
}

double CurveTransition::value(double now) const {
    if (!isMoving(now)) {
        return to_;
    }
    double progress = curve_->at((now - start_) / curve_->duration);
    return from_ + (to_ - from_) * progress;
}

bool CurveTransition::isMoving(double now) const {
    return curve_ && now - start_ < curve_->duration;
}

namespace ZoomControls {

std::optional<int> wheelIndex(int factor) {
    auto it = std::find(factors.begin(), factors.end(), factor);
    if (it == factors.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - factors.begin());
}

std::string factorText(int factor) {
    return std::to_string(factor) + "x";
}

WheelEntryLook wheelEntry(double distance, double spacing) {
    const double d = std::abs(distance);
    // At distance 3 and spacing 15, opacity stops at 0.6 and blur at 1.8, while rotation reaches
    // -105 and offset 45.
    return {1 - 0.4 * std::min(d, 1.0), 0.9 * std::min(d, 2.0), distance * -35, distance * spacing};
}

ModeLook modeLook(double frozen, bool reduceMotion) {
    const double f = std::clamp(frozen, 0.0, 1.0);
    const double hiddenBlur = reduceMotion ? 0 : 4;
    return {1 - f, hiddenBlur * f, f, hiddenBlur * (1 - f)};
}

std::optional<ModeState::Change> ModeState::present(bool frozen) {
    if (presented_ == frozen) {
        return std::nullopt;
    }
    Change change{frozen, presented_.has_value()};
    presented_ = frozen;
    return change;
}

std::optional<ScaleState::Change> ScaleState::present(int factor) {
    std::optional<int> index = wheelIndex(factor);
    if (!index || selected_ == index) {
        return std::nullopt;
    }
    Change change{*index, selected_.has_value()};
    selected_ = index;
    return change;
}

}  // namespace ZoomControls

}  // namespace kalbex
