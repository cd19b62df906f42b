#include "core/EdgeScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kalbex {

namespace {

// Far beyond any image side the scanner can meet, small enough that k × b stays exact.
constexpr double lengthCap = INT_MAX / 8;

int scaledLength(double s, double factor, int least) {
    if (!std::isfinite(s)) {
        s = 1;
    }
    double v = std::min(roundHalfAway(s * factor), lengthCap);
    return std::max(static_cast<int>(std::max(v, 0.0)), least);
}

// Whole-number colour measure: colorDifference(a, b) × 255.
inline int channelDifference(const std::uint8_t* a, const std::uint8_t* b) {
    int d0 = a[0] > b[0] ? a[0] - b[0] : b[0] - a[0];
    int d1 = a[1] > b[1] ? a[1] - b[1] : b[1] - a[1];
    int d2 = a[2] > b[2] ? a[2] - b[2] : b[2] - a[2];
    return std::max(std::max(d0, d1), d2);
}

// The tolerance t and t / 2 as whole channel differences (see strictDifferenceThreshold), worked
// out once for all four directions.
struct Thresholds {
    int strong;
    int weak;
    explicit Thresholds(double t)
        : strong(strictDifferenceThreshold(t)), weak(strictDifferenceThreshold(t / 2)) {}
};

// One scan direction with everything the steps need worked out once. Differences are whole
// channel steps compared against thresholds that give the same answers as the tolerance itself.
class Scan {
  public:
    Scan(int width, int height, const std::uint8_t* base, int cross, bool horizontal, int step,
         const Thresholds& thresholds, int b, int r, const std::stop_token& stop)
        : step_(step < 0 ? -1 : 1), stop_(stop) {
        std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        length_ = horizontal ? width : height;
        int crossLength = horizontal ? height : width;
        axisStride_ = horizontal ? 4 : rowBytes;
        std::size_t crossStride = horizontal ? rowBytes : 4;
        for (long long k = 0; k <= 8; ++k) {
            long long c = cross - static_cast<long long>(b) + k * b / 4;
            if (c >= 0 && c < crossLength) {
                lines_[valid_++] = base + static_cast<std::size_t>(c) * crossStride;
            }
        }
        half_ = valid_ / 2;
        reach_ = std::min(r, length_);
        strong_ = thresholds.strong;
        weak_ = thresholds.weak;
    }

    int run(int start) {
        const int border = step_ < 0 ? 0 : length_;
        // Flat colour: a step can only end the scan, by either test, when more than half the lines
        // differ by at least 1. So while the `watched` lines (more than half of them, counting
        // duplicates) keep their colours from prev up to `far`, neither test can fire. uniformTo is
        // the furthest position known to keep them; every step whose `far` stays within it passes,
        // so they are taken together. blocked means a differing position was met before `far`:
        // the full tests run until prev passes uniformTo, but the step test only once pos leaves
        // the run.
        const bool skipFlat = strong_ >= 1;
        const int end = step_ < 0 ? 0 : length_ - 1;
        watchFewest(start);
        std::array<std::uint32_t, 9> colours{};
        loadColours(start, colours);
        int uniformTo = start;
        bool blocked = false;
        int prev = start;
        for (;;) {
            int pos = prev + step_;
            if (pos < 0 || pos >= length_) {
                return border;
            }
            if (stop_.stop_requested()) {
                return border;
            }
            int far = clampL(static_cast<long long>(prev) + step_ * static_cast<long long>(reach_));
            if (skipFlat && !blocked) {
                if (before(uniformTo, far)) {
                    uniformTo = extendRun(uniformTo, colours);
                }
                if (!before(uniformTo, far)) {
                    // The last prev whose `far` stays inside the run, or the image end.
                    int last = uniformTo == end ? end : uniformTo - step_ * reach_;
                    prev = before(last, pos) ? pos : last;
                    continue;
                }
                blocked = true;
            }
            bool posInRun = skipFlat && !before(uniformTo, pos);
            if (!posInRun && stepDiffers(prev, pos)) {
                return step_ < 0 ? prev : pos;
            }
            if (farDiffers(prev, far)) {
                return gradient(prev, far);
            }
            prev = pos;
            if (skipFlat && prev == uniformTo + step_) {
                uniformTo = prev;
                loadColours(prev, colours);
                blocked = false;
            }
        }
    }

  private:
    const std::uint8_t* pixel(int a, int k) const {
        return lines_[k] + static_cast<std::size_t>(a) * axisStride_;
    }

    // Whether a lies before b in the scan direction.
    bool before(int a, int b) const { return step_ < 0 ? a > b : a < b; }

    // The pixel bytes as one word; only its colour bytes are ever compared.
    static std::uint32_t word(const std::uint8_t* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static constexpr std::uint32_t colourMask =
        std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

    // Picks the watched lines: the fewest distinct lines among runs of consecutive sample lines that
    // hold more than half of them (a scan along a row reads each line as its own row), or, along a
    // column, those whose pixels share the fewest cache lines in a row. The watched lines go first in
    // lines_, so the full tests, which stop counting once the outcome is settled, read them first.
    void watchFewest(int start) {
        const int need = valid_ - half_;
        int best = 0;
        std::size_t bestCost = SIZE_MAX;
        for (int i = 0; i + need <= valid_; ++i) {
            std::size_t cost = 0;
            if (axisStride_ == 4) {
                for (int k = i; k < i + need; ++k) {
                    cost += k == i || lines_[k] != lines_[k - 1] ? 1 : 0;
                }
            } else {
                auto first = reinterpret_cast<std::uintptr_t>(pixel(start, i));
                auto last = reinterpret_cast<std::uintptr_t>(pixel(start, i + need - 1)) + 3;
                cost = (last / 64 - first / 64) * 1024 + (last - first);
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        std::rotate(lines_.begin(), lines_.begin() + best, lines_.begin() + best + need);
        watchCount_ = 0;
        for (int k = 0; k < need; ++k) {
            if (k == 0 || lines_[k] != lines_[k - 1]) {
                watched_[watchCount_++] = lines_[k];
            }
        }
    }

    void loadColours(int a, std::array<std::uint32_t, 9>& colours) const {
        std::size_t offset = static_cast<std::size_t>(a) * axisStride_;
        for (int k = 0; k < watchCount_; ++k) {
            colours[k] = word(watched_[k] + offset) & colourMask;
        }
    }

    // The furthest position from `from` onwards whose watched pixels all have `colours`, where
    // `from` itself is known to have them.
    int extendRun(int from, const std::array<std::uint32_t, 9>& colours) const {
        const int end = step_ < 0 ? 0 : length_ - 1;
        // Along a column every position is another row, often another page, that no hardware
        // prefetcher foresees: ask for rows well ahead so that many are on their way at once.
        constexpr int ahead = 24;
        const bool column = axisStride_ != 4;
        const std::uint8_t* firstWatched = watched_[0];
        const std::uint8_t* lastWatched = watched_[watchCount_ - 1];
        int a = from;
        if (!column) {
            // Along a row, blocks of positions at a time: the comparison of each line's block is
            // a few vector instructions. The first block that differs is gone through one by one.
            constexpr int block = 8;
            using Words = std::uint32_t __attribute__((vector_size(block * 4)));
            while ((step_ > 0 ? end - a : a - end) >= block) {
                std::size_t low = static_cast<std::size_t>(step_ > 0 ? a + 1 : a - block) * 4;
                Words all{};
                for (int k = 0; k < watchCount_; ++k) {
                    Words words;
                    std::memcpy(&words, watched_[k] + low, sizeof words);
                    all |= words ^ colours[k];
                }
                std::uint32_t differs = 0;
                for (int i = 0; i < block; ++i) {
                    differs |= all[i];
                }
                if ((differs & colourMask) != 0) {
                    break;
                }
                a += step_ * block;
            }
        }
        while (a != end) {
            int next = a + step_;
            if (column) {
                long long later = next + static_cast<long long>(step_) * ahead;
                if (later >= 0 && later < length_) {
                    std::size_t offset = static_cast<std::size_t>(later) * axisStride_;
                    __builtin_prefetch(firstWatched + offset);
                    __builtin_prefetch(lastWatched + offset);
                }
            }
            std::size_t offset = static_cast<std::size_t>(next) * axisStride_;
            std::uint32_t differs = 0;
            for (int k = 0; k < watchCount_; ++k) {
                differs |= word(watched_[k] + offset) ^ colours[k];
            }
            if ((differs & colourMask) != 0) {
                break;
            }
            a = next;
        }
        return a;
    }

    int clampL(long long v) const { return static_cast<int>(std::clamp<long long>(v, 0, length_ - 1)); }

    // Most lines differ strongly or weakly between prev and pos. Counting stops once the outcome is
    // settled either way.
    bool stepDiffers(int prev, int pos) const {
        int hits = 0;
        int misses = 0;
        for (int k = 0; k < valid_; ++k) {
            const std::uint8_t* a = pixel(prev, k);
            const std::uint8_t* b = pixel(pos, k);
            int d = channelDifference(a, b);
            bool hit = d >= strong_;
            if (!hit && d >= weak_) {
                int behind = clampL(prev - static_cast<long long>(step_) * reach_);
                int ahead = clampL(pos + static_cast<long long>(step_) * reach_);
                int texture =
                    std::max(channelDifference(a, pixel(behind, k)), channelDifference(b, pixel(ahead, k)));
                // Whole numbers, so d = 3 × texture is never taken for more by rounding.
                hit = d > 3 * texture;
            }
            if (hit) {
                if (++hits > half_) {
                    return true;
                }
            } else if (++misses >= valid_ - half_) {
                return false;
            }
        }
        return false;
    }

    bool farDiffers(int prev, int far) const {
        int hits = 0;
        int misses = 0;
        for (int k = 0; k < valid_; ++k) {
            if (channelDifference(pixel(prev, k), pixel(far, k)) >= strong_) {
                if (++hits > half_) {
                    return true;
                }
            } else if (++misses >= valid_ - half_) {
                return false;
            }
        }
        return false;
    }

    // The step of the soft edge with the largest median difference; ties go to the nearest one.
    int gradient(int prev, int far) const {
        int n = std::abs(far - prev);
        std::array<int, 9> values{};
        int best = 0;
        int result = prev;
        for (int i = 0; i < n; ++i) {
            int a0 = prev + step_ * i;
            int a1 = a0 + step_;
            for (int k = 0; k < valid_; ++k) {
                values[k] = channelDifference(pixel(a0, k), pixel(a1, k));
            }
            std::sort(values.begin(), values.begin() + valid_);
            int m = values[(valid_ - 1) / 2];
            if (m > best) {
                best = m;
                result = a0;
            }
        }
        return step_ < 0 ? result : result + 1;
    }

    int step_;
    const std::stop_token& stop_;
    int length_ = 0;
    std::size_t axisStride_ = 0;
    // The sample lines, duplicates included, in any order: every test counts them whatever the
    // order.
    std::array<const std::uint8_t*, 9> lines_{};
    int valid_ = 0;
    int half_ = 0;
    // The distinct lines among the first valid_ - half_ of lines_.
    std::array<const std::uint8_t*, 9> watched_{};
    int watchCount_ = 0;
    int reach_ = 0;
    int strong_ = 0;
    int weak_ = 0;
};

int clampStart(double v, int limit) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, static_cast<double>(limit - 1)));
}

}  // namespace

int scanBandHalfWidth(double s) {
    return scaledLength(s, 6, 1);
}

int scanReach(double s) {
    return scaledLength(s, 8, 2);
}

int scanEdge(int width, int height, std::span<const std::uint8_t> bytes, bool /*blueFirst*/, int start,
             int cross, bool horizontal, int step, double t, double s, int b, std::stop_token stop) {
    int length = horizontal ? width : height;
    if (!pixelsValid(width, height, bytes)) {
        return step < 0 ? 0 : std::max(length, 0);
    }
    int crossLength = horizontal ? height : width;
    Scan scan(width, height, bytes.data(), std::clamp(cross, 0, crossLength - 1), horizontal, step,
              Thresholds(t), std::max(b, 1), scanReach(s), stop);
    return scan.run(std::clamp(start, 0, length - 1));
}

Rect scanEdges(int width, int height, std::span<const std::uint8_t> bytes, bool /*blueFirst*/, double x,
               double y, double t, double s, std::stop_token stop) {
    if (!pixelsValid(width, height, bytes)) {
        return width >= 1 && height >= 1 ? Rect(0, 0, width, height) : Rect();
    }
    int cx = clampStart(x, width);
    int cy = clampStart(y, height);
    int b = scanBandHalfWidth(s);
    int r = scanReach(s);
    const std::uint8_t* base = bytes.data();
    const Thresholds thresholds(t);
    int left = Scan(width, height, base, cy, true, -1, thresholds, b, r, stop).run(cx);
    int right = Scan(width, height, base, cy, true, 1, thresholds, b, r, stop).run(cx);
    int top = Scan(width, height, base, cx, false, -1, thresholds, b, r, stop).run(cy);
    int bottom = Scan(width, height, base, cx, false, 1, thresholds, b, r, stop).run(cy);
    return Rect(left, top, right - left, bottom - top);
}

Rect scanEdges(const PixelBuffer& image, double x, double y, double t, double s, std::stop_token stop) {
    return scanEdges(image.width(), image.height(), image.bytes(), image.blueFirst(), x, y, t, s,
                     std::move(stop));
}

}  // namespace kalbex
