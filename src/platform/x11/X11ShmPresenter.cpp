/*
 * Puts 32-bit pictures into a window from the CPU, through a shared memory segment where possible
 * and through the connection otherwise. A caller can draw straight into the segment obtained from
 * drawingSurface() and pass it to present(), or present a picture kept elsewhere, which is copied
 * in first. The server reads the segment after the put has been sent, so awaitedCompletions_
 * counts the puts still in progress, and awaitCompletion() must bring it to zero before the memory
 * is written or released. Once a segment cannot be created, useShm_ stays off and later pictures
 * go through the connection.
 */
#include "x11/X11ShmPresenter.hpp"

#include <xcb/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

// Whether the server stores pixels of this depth as 32-bit words.
bool thirtyTwoBitPixels(xcb_connection_t* c, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem != 0; xcb_format_next(&it)) {
        // Depth and storage size differ: depth 24 is commonly stored in 32 bits per pixel, and it
        // is the storage that has to match the 4 bytes per pixel used throughout.
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
    }
    return false;
}

bool serverHasShm(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (ext == nullptr || ext->present == 0) return false;
    // The extension data tells that the extension is present; the version reply shows that it also
    // answers on this connection.
    auto version = fetchReply(c, xcb_shm_query_version_reply, xcb_shm_query_version(c));
    return version != nullptr;
}

}  // namespace

std::unique_ptr<X11ShmPresenter> X11ShmPresenter::open(const std::string& displayName, xcb_window_t window,
                                                       Options options) {
    auto connection = XConnection::open(displayName);
    if (!connection) return nullptr;
    xcb_connection_t* c = connection->get();
    auto geometry = fetchReply(c, xcb_get_geometry_reply, xcb_get_geometry(c, window));
    if (!geometry) return nullptr;  // the window is gone
    if (!thirtyTwoBitPixels(c, geometry->depth)) {
        std::printf("[Vistrel] The stage window 0x%x cannot show 32-bit pixels; no CPU presentation.\n", window);
        std::fflush(stdout);
        return nullptr;
    }
    const bool useShm = options.transfer == Transfer::sharedMemory && serverHasShm(c);
    return std::unique_ptr<X11ShmPresenter>(new X11ShmPresenter(std::move(connection), window, geometry->depth, useShm));
}

X11ShmPresenter::X11ShmPresenter(std::unique_ptr<XConnection> connection, xcb_window_t window, std::uint8_t depth,
                                 bool useShm)
    : connection_(std::move(connection)), window_(window), depth_(depth), useShm_(useShm) {
    xcb_connection_t* c = connection_->get();
    gc_ = xcb_generate_id(c);
    // Keeps drawing with this context from adding exposure events to the queue that
    // awaitCompletion() reads.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // Extension events are numbered from a base the server assigns, so the completion's type is
    // known only at run time.
    if (useShm_) completionEvent_ = xcb_get_extension_data(c, &xcb_shm_id)->first_event + XCB_SHM_COMPLETION;
}

X11ShmPresenter::~X11ShmPresenter() {
    // The server must be done with the segment before it is detached.
    awaitCompletion();
    // Released by hand while connection_, on which the segment was created, is still open, and
    // ahead of the final flush.
    segment_.reset();
    xcb_free_gc(connection_->get(), gc_);
    connection_->flush();
}

CpuSurface X11ShmPresenter::drawingSurface(int width, int height) {
    if (!useShm_ || width <= 0 || height <= 0 || connection_->hasError()) return {};
    // The caller will write into the returned memory, which an earlier put may still be reading.
    // An empty surface tells the caller that there is no segment to draw into.
    awaitCompletion();
    if (!ensureSegment(width, height)) return {};
    return segmentSurface();
}

void X11ShmPresenter::present(const CpuSurface& picture, CpuArea requested) {
    const CpuArea area = requested.clippedTo(picture.width, picture.height);
    if (picture.isEmpty() || area.isEmpty() || connection_->hasError()) return;
    if (useShm_ && presentShared(picture, area)) return;
    presentPlain(picture, area);
}

bool X11ShmPresenter::ensureSegment(int width, int height) {
    // Asks for segment_ first because the stored size outlives a failed creation. A change of size
    // replaces the segment, so a surface handed out earlier must not be used after that.
    if (segment_ && segmentWidth_ == width && segmentHeight_ == height) return true;
    awaitCompletion();
    segment_.reset();
    auto segment =
        XShmSegment::create(*connection_, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!segment) {
        std::printf("[Vistrel] No shared memory for the stage picture (%s); sending it through the connection.\n",
                    segment.error().message.c_str());
        std::fflush(stdout);
        useShm_ = false;
        return false;
    }
    segment_ = std::move(segment).value();
    segmentWidth_ = width;
    segmentHeight_ = height;
    return true;
}

CpuSurface X11ShmPresenter::segmentSurface() const {
    return {segment_->data(), segmentWidth_, segmentHeight_, segmentWidth_ * 4};
}

bool X11ShmPresenter::presentShared(const CpuSurface& picture, CpuArea area) {
    // A picture that starts at the segment's own address was drawn there through drawingSurface()
    // and needs no copy.
    if (picture.bytes != (segment_ ? segment_->data() : nullptr)) {
        // A picture kept elsewhere: the area is copied in, after the server
        // has read what it was putting from there.
        awaitCompletion();
        if (!ensureSegment(picture.width, picture.height)) return false;
        const CpuSurface segment = segmentSurface();
        // Columns 10 to 50 give an offset of 40 bytes and a length of 160. The area keeps its
        // position in the segment, so one set of coordinates serves as source and destination of
        // the put.
        const std::size_t left = static_cast<std::size_t>(area.columns.begin) * 4;
        const std::size_t areaBytes = static_cast<std::size_t>(area.columns.count()) * 4;
        for (int y = area.rows.begin; y < area.rows.end; ++y) {
            std::memcpy(segment.row(y) + left, picture.row(y) + left, areaBytes);
        }
    }
    putFromSegment(area);
    return true;
}

void X11ShmPresenter::putFromSegment(CpuArea area) {
    // The first size describes the whole segment, from which the server works out where rows
    // begin; the second is the part to show. The 1 near the end requests a completion event,
    // without which awaitCompletion() would have nothing to wait for.
    xcb_shm_put_image(connection_->get(), window_, gc_, static_cast<std::uint16_t>(segmentWidth_),
                      static_cast<std::uint16_t>(segmentHeight_), static_cast<std::uint16_t>(area.columns.begin),
                      static_cast<std::uint16_t>(area.rows.begin), static_cast<std::uint16_t>(area.columns.count()),
                      static_cast<std::uint16_t>(area.rows.count()), static_cast<std::int16_t>(area.columns.begin),
                      static_cast<std::int16_t>(area.rows.begin), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment_->id(),
                      0);
    connection_->flush();
    ++awaitedCompletions_;
}

void X11ShmPresenter::awaitCompletion() {
    xcb_connection_t* c = connection_->get();
    // This connection selects no events: what arrives is a completion, or an
    // error of a put, which also means the server is done with it.
    while (awaitedCompletions_ > 0) {
        XReply<xcb_generic_event_t> event(xcb_wait_for_event(c));
        if (!event) {  // connection lost
            // After a lost connection each further wait returns null at once, so a count left
            // above zero would keep later calls waiting for puts that cannot finish.
            awaitedCompletions_ = 0;
            return;
        }
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing. Type 0 is an error.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == completionEvent_ || type == 0) --awaitedCompletions_;
    }
}

void X11ShmPresenter::presentPlain(const CpuSurface& picture, CpuArea area) {
    xcb_connection_t* c = connection_->get();
    const std::size_t rowBytes = static_cast<std::size_t>(area.columns.count()) * 4;
    const std::size_t left = static_cast<std::size_t>(area.columns.begin) * 4;
    // The longest request the server takes, in bytes, less the request's own header.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    // A limit of 65,535 four-byte units leaves 262,076 bytes, which is 34 rows of 1920 pixels
    // (7,680 bytes each). A height of 1080 then takes 32 requests, the last with 26 rows. The
    // minimum of 1 keeps the loop moving forward.
    const int rowsPerRequest = std::max(1, static_cast<int>(maxBytes / rowBytes));
    std::vector<std::uint8_t> chunk;
    for (int y = area.rows.begin; y < area.rows.end; y += rowsPerRequest) {
        const int n = std::min(rowsPerRequest, area.rows.end - y);
        chunk.resize(rowBytes * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Rows are packed without gaps, dropping the picture's own stride and the columns
            // outside the area. The buffer can be refilled for the next request because xcb is
            // done with the data when the put returns.
            std::memcpy(chunk.data() + rowBytes * static_cast<std::size_t>(i), picture.row(y + i) + left, rowBytes);
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(area.columns.count()),
                      static_cast<std::uint16_t>(n), static_cast<std::int16_t>(area.columns.begin),
                      static_cast<std::int16_t>(y), 0, depth_, static_cast<std::uint32_t>(chunk.size()), chunk.data());
    }
    connection_->flush();
}

}  // namespace vistrel::x11
