#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/PixelStoragePool.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

// Reads rectangles of a drawable (the root, or a rebuilt screen) into memory: through a shared
// memory segment when the server offers MIT-SHM and can attach ours, with plain image requests
// otherwise. The pixels are converted later, on any thread, into PixelBuffers whose storage comes
// from a pool kept for the next read.
class X11ScreenReader {
  public:
    // One display's rectangle of the drawable, in its pixels.
    struct Area {
        DisplayGeometry geometry;
        xcb_rectangle_t rectangle{};
    };

    class Frame;
    class PendingRead;

    explicit X11ScreenReader(xcb::SharedConnection connection);

    // Whether the screen's pixels are in the layout the conversion expects: 32 bits, little-endian,
    // red in bits 16-23.
    static bool supports(xcb_connection_t* connection, const xcb_screen_t& screen);

    // The RandR monitor of each display, in the given order; displays without one are left out.
    // Absent when the server lists no monitor at all.
    static std::optional<std::vector<Area>> monitorAreas(xcb_connection_t* connection, xcb_window_t root,
                                                         const std::vector<DisplayGeometry>& displays);

    // The areas as they are now; null when the server reported an error for any of them. One thread
    // at a time.
    std::shared_ptr<const Frame> read(xcb_drawable_t drawable, const std::vector<Area>& areas);

    // The first half of read(): sends the requests and leaves the waiting for the answers to any
    // thread. Same thread rules as read().
    std::shared_ptr<PendingRead> request(xcb_drawable_t drawable, const std::vector<Area>& areas);

    // Holds memory for reads of exactly these areas from now on: idle pixel storage and a shared
    // memory segment of other sizes are let go (a segment still read from goes with its frame).
    void fit(const std::vector<Area>& areas);

  private:
    struct Segment;
    std::shared_ptr<Segment> segmentFor(std::size_t size);

    xcb::SharedConnection connection_;
    bool shm_ = false;
    std::shared_ptr<Segment> segment_;
    // Shared with the frames, which are converted elsewhere and may outlive the reader.
    std::shared_ptr<PixelStoragePool> pool_ = std::make_shared<PixelStoragePool>(0);
};

// Requests of a read that went out; the answers come with wait(), once, on any thread.
class X11ScreenReader::PendingRead {
  public:
    // Answers nobody waited for are dropped.
    ~PendingRead();

    // The read areas; null when the server reported an error for any of them.
    std::shared_ptr<const Frame> wait();

  private:
    friend class X11ScreenReader;
    xcb::SharedConnection connection_;
    std::shared_ptr<Frame> frame_;
    std::vector<Area> areas_;
    std::vector<unsigned int> sequences_;  // of shared-memory reads when the frame has a segment
};

// The read pixels of some areas, waiting for conversion; holds the memory they were read into.
class X11ScreenReader::Frame {
  public:
    // One image per area, in order: R, G, B, 255 in each pixel.
    std::vector<CapturedDisplay> convert() const;
    // The same one area at a time, so that areas can be converted on threads of their own.
    std::size_t areas() const { return regions_.size(); }
    CapturedDisplay convert(std::size_t area) const;

  private:
    friend class X11ScreenReader;
    friend class PendingRead;
    struct Region {
        DisplayGeometry geometry;
        const std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
    };

    std::shared_ptr<Segment> segment_;
    std::vector<xcb::Owned<xcb_get_image_reply_t>> images_;
    std::vector<Region> regions_;
    std::shared_ptr<PixelStoragePool> pool_;
};

}  // namespace kalbex
