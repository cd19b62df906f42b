/*
 * Reading an area takes two halves: request() sends one image request per area, and
 * PendingRead::wait() collects the answers in the same order into a Frame, which turns its regions
 * into RGBA later. Both halves walk the areas with the same running byte offset, so the layout of
 * the segment is stored nowhere and must be computed alike in both. A frame owns its image replies
 * or shares the segment, so its pixels stay valid after the reader has moved on. The segment's use
 * count tells the reader when it may be written again.
 */
#include "platform/x11/X11ScreenReader.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <cstring>
#include <map>
#include <utility>

namespace kalbex {

// A shared-memory segment attached to the server. The last holder detaches it, from any thread.
struct X11ScreenReader::Segment {
    xcb::SharedConnection connection;
    xcb_shm_seg_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // Runs only for segments that create() attached fully, so id and data are set. The connection
    // member is destroyed after this body, so the detach can still be sent.
    ~Segment() {
        xcb_shm_detach(connection.get(), id);
        xcb_flush(connection.get());
        shmdt(data);
    }

    // Gives null when any step fails, after undoing the steps before it.
    static std::shared_ptr<Segment> create(const xcb::SharedConnection& connection, std::size_t size) {
        int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0) {
            return nullptr;
        }
        void* data = shmat(shmId, nullptr, 0);
        // shmat reports failure as the address -1, not as null.
        if (data == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return nullptr;
        }
        xcb_shm_seg_t seg = xcb_generate_id(connection.get());
        // The checked attach waits for the server's verdict, so the removal below comes after the
        // server has looked the segment up by shmId. The last argument, 0, asks for a writable
        // mapping, which the server needs to put pixels there.
        const bool attached =
            xcb::succeeded(connection.get(), xcb_shm_attach_checked(connection.get(), seg, shmId, 0));
        // Once the server holds it, the segment goes away with the last detach.
        shmctl(shmId, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(data);
            return nullptr;
        }
        auto segment = std::make_shared<Segment>();
        segment->connection = connection;
        segment->id = seg;
        segment->data = static_cast<std::uint8_t*>(data);
        segment->size = size;
        return segment;
    }
};

namespace {

// 32-bit pixels B, G, R, X in memory -> R, G, B, 255.
std::vector<std::uint8_t> convertPixels(const std::uint8_t* in, int width, int height,
                                        PixelStoragePool& pool) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> out = pool.take(count * 4);
    std::uint8_t* dst = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, in + i * 4, 4);
        // Bytes 11 22 33 00 (B, G, R, X) load as p = 0x00332211 on a little-endian machine. Red
        // moves down to 0x33, green stays at 0x2200, blue moves up to 0x110000, and q = 0xFF112233
        // is stored as 33 22 11 FF.
        std::uint32_t q = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(dst + i * 4, &q, 4);
    }
    return out;
}

// Rows of 32-bit pixels need no padding, so 1920x1080 takes 8294400 bytes. The cast makes the
// whole product std::size_t.
std::size_t bytesOf(const xcb_rectangle_t& r) {
    return static_cast<std::size_t>(r.width) * r.height * 4;
}

std::size_t totalBytes(const std::vector<X11ScreenReader::Area>& areas) {
    std::size_t total = 0;
    for (const X11ScreenReader::Area& a : areas) {
        total += bytesOf(a.rectangle);
    }
    return total;
}

}  // namespace

X11ScreenReader::X11ScreenReader(xcb::SharedConnection connection) : connection_(std::move(connection)) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_.get(), &xcb_shm_id);
    shm_ = shm && shm->present;
}

bool X11ScreenReader::supports(xcb_connection_t* connection, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        // Depth and storage size differ: a root of depth 24 can be stored in 32 bits per pixel.
        // Without an entry for the root's depth the answer stays false.
        if (it.data->depth == screen.root_depth) {
            bpp32 = it.data->bits_per_pixel == 32;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen.root_visual) {
                // These masks are the ones the shifts in convertPixels() rely on.
                return bpp32 && v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                       v.data->blue_mask == 0xFF;
            }
        }
    }
    return false;
}

std::optional<std::vector<X11ScreenReader::Area>> X11ScreenReader::monitorAreas(
    xcb_connection_t* c, xcb_window_t root, const std::vector<DisplayGeometry>& displays) {
    auto reply = xcb::own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    std::map<std::uint32_t, xcb_rectangle_t> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        // Keyed by the monitor's name atom, which DisplayGeometry::id is looked up against below.
        monitors[it.data->name] = {it.data->x, it.data->y, it.data->width, it.data->height};
    }
    if (monitors.empty()) {
        return std::nullopt;
    }
    std::vector<Area> result;
    for (const DisplayGeometry& g : displays) {
        auto m = monitors.find(g.id);
        // Empty monitors are skipped like unknown ones, so the result can be an empty list, which
        // is not the same as an absent one.
        if (m != monitors.end() && m->second.width > 0 && m->second.height > 0) {
            result.push_back({g, m->second});
        }
    }
    return result;
}

// The segment is reused while no frame in conversion still reads from it.
std::shared_ptr<X11ScreenReader::Segment> X11ScreenReader::segmentFor(std::size_t size) {
    // A count of 1 means that only the reader holds the segment. Pending reads and frames each add
    // a reference through their frame, so memory still to be converted is not overwritten. A
    // larger segment than needed is reused too.
    if (segment_ && segment_.use_count() == 1 && segment_->size >= size) {
        return segment_;
    }
    // A replaced segment that frames still hold lives until the last of them lets go.
    segment_ = Segment::create(connection_, size);
    if (!segment_) {
        shm_ = false;  // a server that cannot attach our memory (another host): plain reads from now on
    }
    return segment_;
}

void X11ScreenReader::fit(const std::vector<Area>& areas) {
    pool_->setKeep(0);
    pool_->setKeep(areas.size());
    // Stricter than segmentFor(), which accepts a larger segment: here any other size is dropped,
    // and the next request creates the fitting one.
    if (segment_ && segment_->size != totalBytes(areas)) {
        segment_.reset();
    }
}

std::shared_ptr<const X11ScreenReader::Frame> X11ScreenReader::read(xcb_drawable_t drawable,
                                                                    const std::vector<Area>& areas) {
    return request(drawable, areas)->wait();
}

std::shared_ptr<X11ScreenReader::PendingRead> X11ScreenReader::request(xcb_drawable_t drawable,
                                                                       const std::vector<Area>& areas) {
    xcb_connection_t* c = connection_.get();
    auto pending = std::make_shared<PendingRead>();
    pending->connection_ = connection_;
    pending->areas_ = areas;
    pending->frame_ = std::make_shared<Frame>();
    pending->frame_->pool_ = pool_;
    // Enough idle storage for the next read of the same areas.
    pool_->setKeep(areas.size());
    // When segmentFor() fails, this same read already goes on with plain image requests.
    std::shared_ptr<Segment> segment = shm_ ? segmentFor(totalBytes(areas)) : nullptr;
    std::size_t offset = 0;
    for (const Area& a : areas) {
        const xcb_rectangle_t& r = a.rectangle;
        if (segment) {
            // The areas lie back to back: after one of 1920x1080 the next starts at offset
            // 8294400. The plane mask ~0u asks for all bits of each pixel.
            pending->sequences_.push_back(xcb_shm_get_image(c, drawable, r.x, r.y, r.width, r.height, ~0u,
                                                            XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, offset)
                                              .sequence);
            offset += bytesOf(r);
        } else {
            pending->sequences_.push_back(
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, r.x, r.y, r.width, r.height, ~0u)
                    .sequence);
        }
    }
    // Sends the requests now instead of when wait() first blocks, which may be much later and on
    // another thread.
    xcb_flush(c);
    // The segment in the frame also tells wait() which kind of reply the sequences belong to.
    pending->frame_->segment_ = std::move(segment);
    return pending;
}

X11ScreenReader::PendingRead::~PendingRead() {
    // wait() empties frame_, so replies it has taken are not discarded again. Without the discard,
    // unclaimed replies would pile up in the connection.
    if (frame_) {
        for (unsigned int sequence : sequences_) {
            xcb_discard_reply(connection_.get(), sequence);
        }
    }
}

std::shared_ptr<const X11ScreenReader::Frame> X11ScreenReader::PendingRead::wait() {
    xcb_connection_t* c = connection_.get();
    // Taking the frame out marks the answers as claimed: a later call gets null.
    std::shared_ptr<Frame> frame = std::exchange(frame_, nullptr);
    if (!frame) {
        return nullptr;
    }
    // Every answer is taken, also after a failed one, so that none stays behind on the connection.
    bool ok = true;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        const xcb_rectangle_t& r = areas_[i].rectangle;
        xcb_generic_error_t* error = nullptr;
        if (frame->segment_) {
            auto reply = xcb::own(xcb_shm_get_image_reply(c, {sequences_[i]}, &error));
            auto failure = xcb::own(error);
            // The reply holds no pixels, only the confirmation that the server has written them to
            // the segment.
            ok = ok && reply && !failure;
            frame->regions_.push_back(
                {areas_[i].geometry, frame->segment_->data + offset, r.width, r.height});
            offset += bytesOf(r);
            continue;
        }
        auto reply = xcb::own(xcb_get_image_reply(c, {sequences_[i]}, &error));
        xcb::own(error);
        // convertPixels() reads width * height * 4 bytes unchecked, so a shorter reply counts as
        // failed.
        if (!reply || xcb_get_image_data_length(reply.get()) < static_cast<int>(bytesOf(r))) {
            ok = false;
            continue;
        }
        // The region points into the reply's own allocation, which stays where it is when its
        // owner moves into images_.
        frame->regions_.push_back({areas_[i].geometry, xcb_get_image_data(reply.get()), r.width, r.height});
        frame->images_.push_back(std::move(reply));
    }
    // One failed area drops the whole frame, so the regions of a returned frame match the areas
    // one to one.
    return ok ? frame : nullptr;
}

std::vector<CapturedDisplay> X11ScreenReader::Frame::convert() const {
    std::vector<CapturedDisplay> captures;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        captures.push_back(convert(i));
    }
    return captures;
}

CapturedDisplay X11ScreenReader::Frame::convert(std::size_t area) const {
    // An index past the last region throws std::out_of_range.
    const Region& region = regions_.at(area);
    DisplayGeometry g = region.geometry;
    // The size actually read replaces the one in the geometry, so that it agrees with the buffer.
    g.pixelWidth = region.width;
    g.pixelHeight = region.height;
    return {g, PixelBuffer(region.width, region.height,
                           pool_->share(convertPixels(region.data, region.width, region.height, *pool_)))};
}

}  // namespace kalbex
