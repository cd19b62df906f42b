#pragma once

#include <algorithm>
#include <cmath>

namespace kalbex {

// Nearest whole number, halves away from zero.
inline double roundHalfAway(double v) {
    return std::round(v);
}

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Origin plus size. Global rectangles use y upwards; pixel rectangles use y downwards. The
// derived values are the same either way.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr Rect() = default;
    constexpr Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(Point origin, Size size)
        : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }

    // Derived values of the standardised rectangle, so a negative size reads like a positive one.
    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double midX() const { return x + width / 2; }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }

    // Same area with non-negative width and height.
    Rect standardized() const { return {minX(), minY(), std::abs(width), std::abs(height)}; }

    bool isEmpty() const { return width == 0 || height == 0; }

    // Closed containment: a rectangle touching the border from inside is contained.
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    // Overlap test. Rectangles that only share an edge do not intersect; a zero-width or zero-height
    // rectangle (a span) intersects what it touches on the inside, including the border.
    bool intersects(const Rect& r) const {
        auto axis = [](double aMin, double aMax, double bMin, double bMax, bool degenerate) {
            double lo = std::max(aMin, bMin);
            double hi = std::min(aMax, bMax);
            return degenerate ? lo <= hi : lo < hi;
        };
        return axis(minX(), maxX(), r.minX(), r.maxX(), width == 0 || r.width == 0) &&
               axis(minY(), maxY(), r.minY(), r.maxY(), height == 0 || r.height == 0);
    }

    // The common area, or absent-like empty rectangle (all zero) when there is none.
    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX());
        double y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX());
        double y1 = std::min(maxY(), r.maxY());
        if (x1 < x0 || y1 < y0) {
            return {};
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Keeps r inside bounds: moved the shortest way when it fits, cut to the bounds' size when not.
inline Rect clampRect(const Rect& r, const Rect& bounds) {
    double w = std::min(r.width, bounds.width);
    double h = std::min(r.height, bounds.height);
    double x = std::min(std::max(r.minX(), bounds.minX()), std::max(bounds.minX(), bounds.maxX() - r.width));
    double y = std::min(std::max(r.minY(), bounds.minY()), std::max(bounds.minY(), bounds.maxY() - r.height));
    return {x, y, w, h};
}

}  // namespace kalbex
