#include "overlay/SelectionLabelLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "overlay/RectGrid.h"

namespace kalbex::SelectionLabelLayout {

namespace {

constexpr double gap = 8;
constexpr double margin = 4;
constexpr double outOfViewWeight = 10;
// Coordinates beyond this (or not finite), or more items than ordinaryCount, take the exhaustive
// search: the shortcuts below reason about the rounding of sums, which needs room below 2^53.
constexpr double ordinaryLimit = 0x1p40;
constexpr std::size_t ordinaryCount = std::size_t{1} << 24;
// A sum of fewer than 2^26 non-negative terms taken in any order is within this fraction of the
// same sum in another order.
constexpr double slack = 0x1p-20;

// A rectangle by its edges, so the cost loop does not recompute them.
Box box(const Rect& r, double grow = 0) {
    return {r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow};
}

// Area of the overlap; touching or degenerate overlaps count nothing.
double overlapArea(const Box& a, const Box& b) {
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (!(h > 0)) {
        return 0;
    }
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    return w > 0 ? w * h : 0;
}

// What a frame leaves of the view, weighted. Its own area comes by the same edge arithmetic as the
// overlap, so a frame wholly inside the view costs exactly 0 even on fractional coordinates.
double leftOfView(const Box& f, const Box& view) {
    return outOfViewWeight * (overlapArea(f, f) - overlapArea(f, view));
}

double clampStart(double v, double lo, double hi, double extent) {
    return std::min(std::max(v, lo + margin), std::max(lo + margin, hi - margin - extent));
}

bool ordinary(double v) {
    return std::abs(v) < ordinaryLimit;  // false for NaN too
}

bool ordinary(const Rect& r) {
    return ordinary(r.x) && ordinary(r.y) && ordinary(r.width) && ordinary(r.height);
}

// Exponent of the lowest set bit of h > 0.
int lowestBit(double h) {
    int e = 0;
    const double m = std::frexp(h, &e);
    return e - 53 + std::countr_zero(static_cast<std::uint64_t>(std::ldexp(m, 53)));
}

// A frame's height comes back unchanged from its edges, (y + h) - y, whenever y + h is exact. It
// is exact on intervals of y: for y in [2^e, 2^(e+1)) while y + h stays below 2^(e+1), for y in
// (-2^(e+1), -2^e] while y + h stays at or below 0, as long as h is a whole multiple of the last
// place of y. Returns the interval's code, the same for every y of one interval, or 0 where the sum
// may round.
std::int64_t exactZone(double y, double h, int hLowestBit) {
    if (h == 0) {
        return 1;
    }
    if (y == 0) {
        return 2;
    }
    const int biased = static_cast<int>((std::bit_cast<std::uint64_t>(y) >> 52) & 0x7ff);
    if (biased < 24) {
        return 0;  // below 2^-1000, where the last place is no longer 2^(e - 52)
    }
    const int e = biased - 1023;
    if (hLowestBit < e - 52) {
        return 0;
    }
    const double sum = y + h;
    if (y > 0) {
        const double nextPower = std::bit_cast<double>(static_cast<std::uint64_t>(biased + 1) << 52);
        return sum < nextPower ? 3 + 4 * std::int64_t{e + 1100} : 0;
    }
    return sum <= 0 ? 4 * std::int64_t{e + 1101} : 0;
}

// Two candidates' rough sums at a time.
typedef double Pair __attribute__((vector_size(16)));
// How many candidates in a row an obstacle is added to at once: most obstacles meet fewer.
constexpr std::ptrdiff_t block = 8;
// Where rectangles are few, the candidates tried for a free place before all of them are summed.
constexpr std::size_t nearby = 6;

// Boxes filed under the vertical strips they cross, so that the boxes of a column are read once
// each: in the column's first strip all of them, in the others only those that start there.
class Strips {
  public:
    void reset(double x0, double x1, std::size_t count) {
        count_ = static_cast<int>(std::clamp<std::size_t>(count, 1, 64));
        x0_ = x0;
        perUnit_ = x1 > x0 ? count_ / (x1 - x0) : 0;
        starts_.assign(static_cast<std::size_t>(count_), {});
        continues_.assign(static_cast<std::size_t>(count_), {});
    }

    void insert(const Box& b) {
        const int c0 = strip(b.x0);
        const int c1 = strip(b.x1);
        starts_[static_cast<std::size_t>(c0)].push_back(b);
        for (int c = c0 + 1; c <= c1; ++c) {
            continues_[static_cast<std::size_t>(c)].push_back(b);
        }
    }

    // Every box that meets [x0, x1] across, and some that do not.
    template <typename Visit>
    void query(double x0, double x1, Visit&& visit) const {
        const int c0 = strip(x0);
        const int c1 = strip(x1);
        for (const Box& b : continues_[static_cast<std::size_t>(c0)]) {
            visit(b);
        }
        for (int c = c0; c <= c1; ++c) {
            for (const Box& b : starts_[static_cast<std::size_t>(c)]) {
                visit(b);
            }
        }
    }

  private:
    // Monotonic in x, so a box and any box it meets share a strip.
    int strip(double x) const {
        const double t = (x - x0_) * perUnit_;
        if (!(t > 0)) {
            return 0;
        }
        return t >= count_ ? count_ - 1 : static_cast<int>(t);
    }

    double x0_ = 0;
    double perUnit_ = 0;
    int count_ = 1;
    std::vector<std::vector<Box>> starts_;
    std::vector<std::vector<Box>> continues_;
};

class Layout {
  public:
    Layout(const std::vector<Item>& items, const Rect& bounds)
        : items_(items),
          bounds_(bounds),
          view_(box(bounds)),
          n_(items.size()),
          indexed_(items.size() < ordinaryCount && ordinary(bounds) &&
                   std::all_of(items.begin(), items.end(), [](const Item& item) {
                       return ordinary(item.selection) && ordinary(item.size.width) &&
                              ordinary(item.size.height) && item.size.width >= 0 && item.size.height >= 0;
                   })) {
        sides_[1].above = false;
    }

    std::vector<Rect> run();

  private:
    void group(std::size_t begin, std::size_t end, std::vector<Rect>& result);
    double y(bool above, std::size_t frame, double offset) const;
    void build(bool above, std::size_t a, std::vector<Rect>& frames) const;
    double cost(const std::vector<Rect>& frames, double limit);
    // The cost of frames that meet no obstacle: what they leave of the view, added as cost() adds it.
    double costBeyond(const std::vector<Rect>& frames) const;
    void addObstacle(const Box& b);
    // Both leave the winner in best_. The first candidate, in best_ on entry, costs bestCost for
    // searchAll and something for searchIndexed.
    void searchAll(double bestCost);
    void searchIndexed();
    // Whether the frames cost exactly 0.
    bool costsNothing(const std::vector<Rect>& frames) {
        return cost(frames, std::numeric_limits<double>::denorm_min()) == 0;
    }
    // With the first candidate not free: whether one of the next few is, then in best_.
    bool nearbyCostsNothing();
    // rough_ for every candidate before the clear one on each side.
    void roughSums();

    // The first a from which every candidate on that side lies beyond the view and every
    // obstacle, none there or past it.
    std::size_t clearFrom(bool above) const;
    // From `from` on, the a whose candidates may cost something else than all the others: those
    // where a height may round, and the first one where none does. All the rest repeat an earlier
    // cost and cannot win.
    void distinctFrom(bool above, std::size_t from, std::vector<std::size_t>& out) const;
    // No candidate on that side from `from` on costs less than this.
    double floorFrom(bool above, std::size_t from) const;

    const std::vector<Item>& items_;
    const Rect bounds_;
    const Box view_;
    const std::size_t n_;
    const bool indexed_;

    std::vector<std::size_t> order_;
    std::vector<Box> obstacles_;  // the rectangles grown by the margin, then every label placed so far
    RectGrid grid_;
    Strips strips_;
    bool stripsReady_ = false;  // filled when first needed
    bool sparse_ = false;       // the rectangles cover less than half the view, counted with overlaps
    // The obstacles overlapped, frame by frame, with the overlap's area as overlapArea computes it.
    struct Hit {
        std::uint32_t id;
        double area;
    };
    std::vector<Hit> hits_;
    std::vector<std::size_t> frameHits_;  // where each frame's hits end
    // Per side, the sum of the same terms as the cost of each candidate before the clear one, in
    // another order, then room for one block past them.
    std::vector<double> rough_[2];
    std::vector<double> bottoms_[2];  // per side, the bottom edge of one frame at each candidate

    // The group being placed: frames in row order, left to right.
    Rect u_;
    double rowHeight_ = 0;
    std::vector<std::size_t> frameItem_;
    std::vector<std::size_t> frameRow_;
    std::vector<double> frameX_;
    std::vector<Rect> best_;
    std::vector<Rect> candidate_;

    // The search on each side of the group: every a before `clear` gets a rough sum, from there
    // on only those in `distinct` may be costed.
    struct Side {
        bool above = true;
        std::size_t clear = 0;
        bool known = false;
        std::vector<std::size_t> distinct;
        std::size_t next = 0;
    };
    Side sides_[2];
};

std::vector<Rect> Layout::run() {
    std::vector<Rect> result(n_);
    if (n_ == 0) {
        return result;
    }

    order_.resize(n_);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        double ax = items_[a].selection.midX();
        double bx = items_[b].selection.midX();
        if (ax != bx) {
            return ax < bx;
        }
        // Higher on screen first; y grows upwards.
        return items_[a].selection.midY() > items_[b].selection.midY();
    });

    obstacles_.reserve(2 * n_);
    for (const Item& item : items_) {
        obstacles_.push_back(box(item.selection, margin));
    }
    if (indexed_) {
        double covered = 0;
        for (const Box& b : obstacles_) {
            covered += (b.x1 - b.x0) * (b.y1 - b.y0);
        }
        const double area = (view_.x1 - view_.x0) * (view_.y1 - view_.y0);
        sparse_ = covered < area / 2;
        // Cells no smaller than the average rectangle: finer ones would file each rectangle under
        // more cells the more there are.
        const double most = 2 * static_cast<double>(n_);
        const double cells = covered > 0 ? std::min(most, area * static_cast<double>(n_) / covered) : most;
        grid_.reset(view_, static_cast<std::size_t>(std::max(cells, 1.0)), obstacles_);
    }

    // Each rectangle joins the group of the one before it when the two are close.
    std::size_t begin = 0;
    for (std::size_t k = 1; k <= n_; ++k) {
        if (k < n_) {
            const Item& a = items_[order_[k]];
            const Item& b = items_[order_[k - 1]];
            bool closeX = a.selection.midX() - b.selection.midX() < (a.size.width + b.size.width) / 2 + gap;
            bool closeY = std::abs(a.selection.midY() - b.selection.midY()) <
                          std::max(a.size.height, b.size.height) +
                              std::max(a.selection.standardized().height, b.selection.standardized().height) +
                              gap;
            if (closeX && closeY) {
                continue;
            }
        }
        group(begin, k, result);
        begin = k;
    }
    return result;
}

void Layout::addObstacle(const Box& b) {
    obstacles_.push_back(b);
    if (indexed_) {
        grid_.insert(static_cast<std::uint32_t>(obstacles_.size() - 1), b);
        if (stripsReady_) {
            strips_.insert(b);
        }
    }
}

double Layout::y(bool above, std::size_t frame, double offset) const {
    const double k = static_cast<double>(frameRow_[frame]);
    return above ? u_.maxY() + gap + rowHeight_ * k + offset
                 : u_.minY() - gap - items_[frameItem_[frame]].size.height - rowHeight_ * k - offset;
}

void Layout::build(bool above, std::size_t a, std::vector<Rect>& frames) const {
    const double offset = rowHeight_ * static_cast<double>(a);
    frames.clear();
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        const Size sz = items_[frameItem_[f]].size;
        frames.emplace_back(frameX_[f], y(above, f, offset), sz.width, sz.height);
    }
}

// Every term is non-negative, so once the sum reaches `limit` the candidate cannot win and the
// rest need not be added. Obstacles that a frame does not overlap add nothing; the others are
// added in obstacle order, so the sum is the same to the last bit as adding them all.
double Layout::cost(const std::vector<Rect>& frames, double limit) {
    if (!indexed_) {
        double total = 0;
        for (const Rect& r : frames) {
            const Box f = box(r);
            total += leftOfView(f, view_);
            for (const Box& b : obstacles_) {
                total += overlapArea(f, b);
                if (total >= limit) {
                    return total;
                }
            }
        }
        return total;
    }

    // A first sum in the grid's order rules most candidates out early; it can exceed the sum in
    // obstacle order by rounding only, far less than the slack.
    frameHits_.clear();
    std::size_t count = 0;
    double rough = 0;
    for (const Rect& r : frames) {
        const Box f = box(r);
        rough += leftOfView(f, view_);
        if (rough * (1 - slack) >= limit) {
            return rough;
        }
        // Without branches on which obstacles overlap, that being anyone's guess: every one is
        // written down, and kept only when it counts.
        const bool open = grid_.query(f, [&](std::uint32_t id, const Box& b) {
            if (count == hits_.size()) {
                hits_.resize(2 * count + 16);
            }
            const double h = std::min(f.y1, b.y1) - std::max(f.y0, b.y0);
            const double w = std::min(f.x1, b.x1) - std::max(f.x0, b.x0);
            const std::uint64_t keep = 0 - static_cast<std::uint64_t>((h > 0) & (w > 0));
            const double area = std::bit_cast<double>(std::bit_cast<std::uint64_t>(w * h) & keep);
            hits_[count] = {id, area};
            count += area > 0;
            rough += area;
            return !(rough * (1 - slack) >= limit);
        });
        if (!open) {
            return rough;
        }
        frameHits_.push_back(count);
    }

    double total = 0;
    for (std::size_t i = 0, begin = 0; i < frames.size(); begin = frameHits_[i++]) {
        total += leftOfView(box(frames[i]), view_);
        const auto first = hits_.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = hits_.begin() + static_cast<std::ptrdiff_t>(frameHits_[i]);
        std::sort(first, last, [](const Hit& a, const Hit& b) { return a.id < b.id; });
        for (auto hit = first; hit != last; ++hit) {
            total += hit->area;
            if (total >= limit) {
                return total;
            }
        }
    }
    return total;
}

double Layout::costBeyond(const std::vector<Rect>& frames) const {
    double total = 0;
    for (const Rect& r : frames) {
        total += leftOfView(box(r), view_);
    }
    return total;
}

std::size_t Layout::clearFrom(bool above) const {
    const std::size_t frames = frameItem_.size();
    std::vector<double> limits(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const Size sz = items_[frameItem_[f]].size;
        const Box column = box({frameX_[f], 0, sz.width, 0});
        limits[f] = above ? std::max(view_.y1, grid_.highestTop(column.x0, column.x1))
                          : std::min(view_.y0, grid_.lowestBottom(column.x0, column.x1));
    }
    // Rows only move outwards as a grows, so this holds from some a on.
    auto clear = [&](std::size_t a) {
        const double offset = rowHeight_ * static_cast<double>(a);
        for (std::size_t f = 0; f < frames; ++f) {
            const Box b = box({frameX_[f], y(above, f, offset), 0, items_[frameItem_[f]].size.height});
            if (above ? !(b.y0 >= limits[f]) : !(b.y1 <= limits[f])) {
                return false;
            }
        }
        return true;
    };
    std::size_t lo = 0;
    std::size_t hi = n_ + 2;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (clear(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

void Layout::distinctFrom(bool above, std::size_t from, std::vector<std::size_t>& out) const {
    out.clear();
    const std::size_t last = n_ + 1;
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        const double h = items_[frameItem_[f]].size.height;
        const int hBit = h > 0 ? lowestBit(h) : 0;
        auto zone = [&](std::size_t a) {
            return exactZone(y(above, f, rowHeight_ * static_cast<double>(a)), h, hBit);
        };
        std::size_t a = from;
        while (a <= last) {
            const std::int64_t z = zone(a);
            if (z == 0) {
                out.push_back(a++);
                continue;
            }
            // y moves monotonically with a, so the a whose y lies in this interval are a run.
            std::size_t in = a;
            std::size_t beyond = last + 1;
            while (beyond - in > 1) {
                std::size_t mid = in + (beyond - in) / 2;
                if (zone(mid) == z) {
                    in = mid;
                } else {
                    beyond = mid;
                }
            }
            a = beyond;
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    // The first a where every height is exact stands for all the others.
    std::size_t first = from;
    for (std::size_t a : out) {
        if (a != first) {
            break;
        }
        ++first;
    }
    if (first <= last) {
        out.insert(std::lower_bound(out.begin(), out.end(), first), first);
    }
}

double Layout::floorFrom(bool above, std::size_t from) const {
    // Out there a frame costs its area, outOfViewWeight * w * h', where h' = (y + h) - y is h up to
    // the rounding at the largest |y| + h it reaches, at one of the two ends since y is monotonic.
    double total = 0;
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        const Size sz = items_[frameItem_[f]].size;
        double reach = 0;
        for (std::size_t a : {from, n_ + 1}) {
            reach = std::max(reach, std::abs(y(above, f, rowHeight_ * static_cast<double>(a))));
        }
        reach += sz.height;
        const double low = reach > 0 ? std::max(0.0, sz.height - std::ldexp(1.0, std::ilogb(reach) - 50)) : 0;
        const Box column = box({frameX_[f], 0, sz.width, 0});
        const double w = column.x1 - column.x0;
        total += outOfViewWeight * (low > 0 && w > 0 ? w * low : 0);
    }
    return total;
}

void Layout::group(std::size_t begin, std::size_t end, std::vector<Rect>& result) {
    Rect u = items_[order_[begin]].selection.standardized();
    double labelHeight = 0;
    for (std::size_t k = begin; k < end; ++k) {
        const Rect& s = items_[order_[k]].selection;
        double x0 = std::min(u.minX(), s.minX());
        double y0 = std::min(u.minY(), s.minY());
        u = {x0, y0, std::max(u.maxX(), s.maxX()) - x0, std::max(u.maxY(), s.maxY()) - y0};
        labelHeight = std::max(labelHeight, items_[order_[k]].size.height);
    }
    u_ = u;
    rowHeight_ = labelHeight + gap;

    // Rows of labels as wide as the view allows; their places across do not depend on the search.
    frameItem_.assign(order_.begin() + static_cast<std::ptrdiff_t>(begin),
                      order_.begin() + static_cast<std::ptrdiff_t>(end));
    frameRow_.clear();
    frameX_.clear();
    std::size_t rowBegin = 0;
    double running = 0;
    auto closeRow = [&](std::size_t rowEnd) {
        double rowWidth = gap * static_cast<double>(rowEnd - rowBegin - 1);
        for (std::size_t f = rowBegin; f < rowEnd; ++f) {
            rowWidth += items_[frameItem_[f]].size.width;
        }
        double x = clampStart(u.midX() - rowWidth / 2, bounds_.minX(), bounds_.maxX(), rowWidth);
        const std::size_t row = frameRow_.empty() ? 0 : frameRow_.back() + 1;
        for (std::size_t f = rowBegin; f < rowEnd; ++f) {
            frameRow_.push_back(row);
            frameX_.push_back(x);
            x += items_[frameItem_[f]].size.width + gap;
        }
        rowBegin = rowEnd;
        running = 0;
    };
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        double w = items_[frameItem_[f]].size.width;
        if (f > rowBegin && running + w + gap > bounds_.width - gap) {
            closeRow(f);
        }
        running += w + (f == rowBegin ? 0 : gap);
    }
    closeRow(frameItem_.size());

    // Candidates above, then below, each a row further out than the last; the first of the
    // cheapest wins.
    build(true, 0, best_);
    if (indexed_) {
        // Where the rectangles are few, a free place among the first few ends the search; finding
        // out stops at the first overlap.
        if (!(sparse_ && (costsNothing(best_) || nearbyCostsNothing()))) {
            searchIndexed();
        }
    } else {
        const double first = cost(best_, std::numeric_limits<double>::infinity());
        if (first > 0) {
            searchAll(first);
        }
    }

    // The clamp comes after the search, so leaving the view still costs.
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        Rect frame = best_[f];
        frame.y = clampStart(frame.y, bounds_.minY(), bounds_.maxY(), frame.height);
        result[frameItem_[f]] = frame;
        addObstacle(box(frame, margin));
    }
}

void Layout::searchAll(double bestCost) {
    for (std::size_t a = 0; a <= n_ + 1 && bestCost > 0; ++a) {
        for (bool above : {true, false}) {
            if (a == 0 && above) {
                continue;
            }
            build(above, a, candidate_);
            const double c = cost(candidate_, bestCost);
            if (c < bestCost) {
                bestCost = c;
                std::swap(best_, candidate_);
            }
        }
    }
}

void Layout::roughSums() {
    for (int s = 0; s < 2; ++s) {
        rough_[s].assign(sides_[s].clear + static_cast<std::size_t>(block), 0.0);
    }
    const double r = rowHeight_;
    const double perRow = 1 / r;
    for (std::size_t f = 0; f < frameItem_.size(); ++f) {
        const Size sz = items_[frameItem_[f]].size;
        const double h = sz.height;
        const Box column = box({frameX_[f], 0, sz.width, 0});
        const double x0 = column.x0;
        const double x1 = column.x1;
        const bool acrossInside = x0 >= view_.x0 && x1 <= view_.x1;
        // The frame's bottom edge at each candidate of either side, rounded as y() rounds it, with
        // room for one block past the last.
        const double k = static_cast<double>(frameRow_[f]);
        const double base[2] = {u_.maxY() + gap + rowHeight_ * k, u_.minY() - gap - h - rowHeight_ * k};
        for (int s = 0; s < 2; ++s) {
            std::vector<double>& bottoms = bottoms_[s];
            bottoms.resize(sides_[s].clear + static_cast<std::size_t>(block));
            for (std::size_t a = 0; a < bottoms.size(); ++a) {
                const double offset = rowHeight_ * static_cast<double>(a);
                bottoms[a] = s == 0 ? base[0] + offset : base[1] - offset;
            }
            // Leaving the view; wholly inside it, the term is exactly 0.
            for (std::size_t a = 0; a < sides_[s].clear; ++a) {
                const Box fb{x0, bottoms[a], x1, bottoms[a] + h};
                if (!(acrossInside && fb.y0 >= view_.y0 && fb.y1 <= view_.y1)) {
                    rough_[s][a] += leftOfView(fb, view_);
                }
            }
        }

        // Each obstacle of the frame's column, once, onto the candidates of either side that it
        // may overlap, a block at a time. The rows it meets follow from their spacing, off by far
        // less than a row of rounding and taken with a row to spare, so every sum gets every
        // term of the cost, each computed as cost() computes it.
        const double count[2] = {static_cast<double>(sides_[0].clear), static_cast<double>(sides_[1].clear)};
        double* const sums[2] = {rough_[0].data(), rough_[1].data()};
        const double* const ys[2] = {bottoms_[0].data(), bottoms_[1].data()};
        const double start[2] = {ys[0][0], ys[1][0]};
        const Pair vH = {h, h};
        const Pair zero = {0, 0};
        strips_.query(x0, x1, [&](const Box& b) {
            const double w = std::min(x1, b.x1) - std::max(x0, b.x0);
            if (!(w > 0)) {
                return;
            }
            const double by0 = b.y0;
            const double by1 = b.y1;
            const Pair vY0 = {by0, by0};
            const Pair vY1 = {by1, by1};
            const Pair vW = {w, w};
            for (int s = 0; s < 2; ++s) {
                // Above, the frames start at start[0] and rise; below they end at start[1] + h
                // and sink.
                if (s == 0 ? !(by1 > start[0]) : !(by0 < start[1] + h)) {
                    continue;
                }
                const double lo = s == 0 ? (by0 - h - start[0]) * perRow : (start[1] - by1) * perRow;
                const double hi = s == 0 ? (by1 - start[0]) * perRow : (start[1] + h - by0) * perRow;
                const double end = std::min(hi + 1, count[s]);
                // Truncating a non-negative number rounds it down.
                for (auto at = static_cast<std::ptrdiff_t>(std::clamp(lo, 0.0, count[s]));; at += block) {
                    double* const sum = sums[s] + at;
                    const double* const y = ys[s] + at;
                    for (std::ptrdiff_t j = 0; j < block; j += 2) {
                        Pair y0;
                        Pair total;
                        std::memcpy(&y0, y + j, sizeof y0);
                        std::memcpy(&total, sum + j, sizeof total);
                        const Pair y1 = y0 + vH;
                        const Pair height = (vY1 < y1 ? vY1 : y1) - (y0 < vY0 ? vY0 : y0);
                        total += vW * (height > zero ? height : zero);
                        std::memcpy(sum + j, &total, sizeof total);
                    }
                    if (!(static_cast<double>(at + block) < end)) {
                        break;
                    }
                }
            }
        });
    }
}

bool Layout::nearbyCostsNothing() {
    // Every candidate before a free one costs more than 0, so the first free one wins.
    for (std::size_t index = 1; index < nearby; ++index) {
        build(index % 2 == 0, index / 2, candidate_);
        if (costsNothing(candidate_)) {
            std::swap(best_, candidate_);
            return true;
        }
    }
    return false;
}

void Layout::searchIndexed() {
    if (!stripsReady_) {
        // Strips about as wide as a label, fewer for few rectangles.
        double widths = 0;
        for (const Item& item : items_) {
            widths += item.size.width;
        }
        const double across = widths > 0 ? (view_.x1 - view_.x0) * static_cast<double>(n_) / widths : 1;
        const double strips = std::min(across, static_cast<double>(n_ / 8 + 1));
        strips_.reset(view_.x0, view_.x1, static_cast<std::size_t>(std::max(strips, 1.0)));
        for (const Box& b : obstacles_) {
            strips_.insert(b);
        }
        stripsReady_ = true;
    }
    for (Side& side : sides_) {
        side.clear = clearFrom(side.above);
        side.known = false;
        side.next = 0;
    }
    roughSums();

    // Candidate 2a is a rows out above, 2a + 1 below. A rough sum adds the same terms as the cost
    // in another order, so the two are within the slack of each other.
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t cheapest = none;
    double least = std::numeric_limits<double>::infinity();
    double second = least;
    for (std::size_t a = 0; a < std::max(sides_[0].clear, sides_[1].clear); ++a) {
        for (std::size_t s = 0; s < 2; ++s) {
            if (a < sides_[s].clear) {
                const double sum = rough_[s][a];
                if (sum < least) {
                    second = least;
                    least = sum;
                    cheapest = 2 * a + s;
                } else if (sum < second) {
                    second = sum;
                }
            }
        }
    }

    // The first candidate of least rough sum wins without being costed when no other can beat it:
    // it is free, or its rough sum is below every other by more than the slack; and the
    // candidates beyond the clear ones cost more, or as much and come after it.
    if (cheapest != none) {
        const double most = least * (1 + 2 * slack);
        bool alone = least == 0 || most < second * (1 - slack);
        for (std::size_t s = 0; s < 2; ++s) {
            const Side& side = sides_[s];
            if (alone && side.clear <= n_ + 1) {
                const double floor = floorFrom(side.above, side.clear);
                alone = most < floor || (most <= floor && cheapest < 2 * side.clear + s);
            }
        }
        if (alone) {
            build(cheapest % 2 == 0, cheapest / 2, best_);
            return;
        }
    }

    // Otherwise that one is costed first, so that nearly every other is ruled out by its rough sum
    // alone. A candidate before the best one wins a tie, one after it does not.
    double bestCost = std::numeric_limits<double>::infinity();
    double bestOrEqual = bestCost;
    std::size_t bestIndex = none;
    auto consider = [&](std::size_t index, bool roughKnown) {
        const std::size_t a = index / 2;
        const std::size_t s = index % 2;
        const double limit = index < bestIndex ? bestOrEqual : bestCost;
        if (roughKnown && rough_[s][a] * (1 - slack) >= limit) {
            return;
        }
        build(s == 0, a, candidate_);
        const double c = a < sides_[s].clear ? cost(candidate_, limit) : costBeyond(candidate_);
        if (c < limit) {
            bestCost = c;
            bestIndex = index;
            bestOrEqual = std::nextafter(bestCost, std::numeric_limits<double>::infinity());
            std::swap(best_, candidate_);
        }
    };
    if (cheapest != none) {
        consider(cheapest, false);
    }

    // Far out, where the frames meet nothing, the cost repeats, so only the candidates that may
    // differ are costed there, unless none of them can beat the best.
    auto nextOn = [&](Side& side, std::size_t a) {
        if (a < side.clear) {
            return a;
        }
        if (!side.known) {
            side.distinct.clear();
            const double floor = floorFrom(side.above, side.clear);
            const std::size_t firstThere = 2 * side.clear + (side.above ? 0 : 1);
            if (!(bestCost < floor || (bestCost == floor && bestIndex < firstThere))) {
                distinctFrom(side.above, side.clear, side.distinct);
            }
            side.known = true;
        }
        while (side.next < side.distinct.size() && side.distinct[side.next] < a) {
            ++side.next;
        }
        return side.next < side.distinct.size() ? side.distinct[side.next] : n_ + 2;
    };
    const std::size_t inRange = std::max(sides_[0].clear, sides_[1].clear);
    for (std::size_t a = 0; a <= n_ + 1;) {
        if (bestCost == 0 && bestIndex < 2 * a) {
            break;
        }
        for (std::size_t s = 0; s < 2; ++s) {
            const std::size_t index = 2 * a + s;
            if (index == cheapest || nextOn(sides_[s], a) != a) {
                continue;
            }
            consider(index, a < sides_[s].clear);
        }
        a = a + 1 < inRange ? a + 1 : std::min(nextOn(sides_[0], a + 1), nextOn(sides_[1], a + 1));
    }
}

}  // namespace

std::vector<Rect> layout(const std::vector<Item>& items, const Rect& bounds) {
    return Layout(items, bounds).run();
}

}  // namespace kalbex::SelectionLabelLayout
