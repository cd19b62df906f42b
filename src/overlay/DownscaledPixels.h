#pragma once

namespace kalbex {

// A run of pixels along one axis: [first, end).
struct PixelSpan {
    int first = 0;
    int end = 0;
    int size() const { return end - first; }
    friend bool operator==(const PixelSpan&, const PixelSpan&) = default;
};

// The buffer scale for an output of `scale` when the buffer must be drawn at a whole one: the next
// whole number (a scale within a millionth of one is that one), at least 1.
int wholeBufferScale(double scale);

// One axis of a buffer drawn at a whole scale that the compositor shrinks onto an output of a
// smaller, fractional one (a 2x buffer on a 1.5 output). The compositor shows each physical pixel
// with the one buffer pixel under its centre: pixel p shows buffer pixel (p + 0.5) × ratio, rounded
// down (measured on sway 1.7 with the pixman renderer). Some buffer pixels therefore lie between
// two centres and are never seen, and a centre that falls on a boundary between buffer pixels goes
// either way (pixman rounds its fixed-point scale differently for each ratio). So what must show on
// some physical pixels is painted on every buffer pixel they may show, and on none a neighbour may.
class DownscaledAxis {
  public:
    // The output's pixels and the buffer's along the axis; a buffer no larger than the output maps
    // one to one.
    DownscaledAxis(int physicalPixels, int bufferPixels);

    // The buffer pixels to paint so that physical pixels `physical` show it and no others do,
    // within the buffer.
    PixelSpan bufferPixels(PixelSpan physical) const;

    // The physical pixels a stroke covers from `from` to `to` (the output's pixels, fractional):
    // its edges rounded to the nearest boundary, at least one pixel.
    static PixelSpan physicalPixels(double from, double to);

    double ratio() const { return ratio_; }

  private:
    int bufferPixels_;
    double ratio_;   // buffer pixels per physical pixel, at least 1
    double margin_;  // how far from a boundary a centre may land on either side of it
};

// Both axes of a surface's buffer on its output, the output's physical pixels per point of the view
// and the buffer's pixels per point: where the painter puts strokes that must stay one physical
// pixel wide. A buffer at the output's exact fractional scale maps one to one (a ratio of 1); its
// strokes still go through here, since a painter at a fractional scale puts a hairline on a pixel
// boundary now on one side, now on the other.
struct DownscaledBuffer {
    DownscaledAxis x;
    DownscaledAxis y;
    double pixelsPerPointX = 1;
    double pixelsPerPointY = 1;
    double bufferScale = 1;
};

}  // namespace kalbex
