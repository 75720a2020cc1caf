// The whole-pipeline benchmark's eye: reads the screen the way a person sees
// it, whichever magnifier draws it, and notes which repaint of the source
// window is on it.
//
//   stage_pipeline_sampler --out FILE [--rate HZ] [--min-scale S] [--locate-seconds N] [--snapshot PPM]
//       Finds the source's row of squares on the root window (the largest
//       copy of it, at least S times the source's size), prints
//       "located <x> <y> <scale> view <w>x<h>+<x>+<y>" (the view being how far
//       the magnified source reaches on screen around the squares), then reads
//       one screen row through the squares' centres through MIT-SHM HZ times
//       a second (250 by default) until SIGTERM, and writes FILE:
//         "S <ns> <code>"   a read at that CLOCK_MONOTONIC time, showing
//                           repaint <code> (modulo 2^18), or -1 when unreadable
//         "D <ns>"          a DAMAGE report of drawing over that row, from
//                           which screen updates are counted even when the
//                           picture does not change
//       When no such copy shows within N seconds (20 by default), prints
//       "not-located <what it saw>" and exits with status 3. --snapshot
//       writes the root window as it was when located (or given up on).
//   stage_pipeline_sampler --nudge X Y [--rate HZ]
//       Moves the pointer between X,Y and X+1,Y HZ times a second (60 by
//       default) until SIGTERM, for magnifiers that repaint only when the
//       pointer moves.
//
// Its own CPU time is its own process's: the benchmark counts only the
// magnifier's and the X server's.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stage_pipeline_code.hpp"

namespace {

namespace code = stage_pipeline;

volatile std::sig_atomic_t stopRequested = 0;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class Connection {
public:
    Connection() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }
    const xcb_screen_t& screen() const { return *xcb_setup_roots_iterator(xcb_get_setup(c_)).data; }

private:
    xcb_connection_t* c_ = nullptr;
};

// A shared-memory segment attached to this process and to the X server,
// large enough for the whole root window.
class SharedImage {
public:
    SharedImage(const Connection& connection, std::size_t bytes) : c_(connection.get()) {
        id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id_ < 0) return;
        void* at = shmat(id_, nullptr, 0);
        // Marked for removal at once: it goes when both sides detach, even
        // when this process is killed.
        shmctl(id_, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return;
        data_ = static_cast<const std::uint8_t*>(at);
        segment_ = xcb_generate_id(c_);
        Reply<xcb_generic_error_t> error(
            xcb_request_check(c_, xcb_shm_attach_checked(c_, segment_, static_cast<std::uint32_t>(id_), 0)));
        attached_ = error == nullptr;
    }
    ~SharedImage() {
        if (attached_) xcb_shm_detach(c_, segment_);
        if (data_ != nullptr) shmdt(data_);
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    bool ok() const { return attached_; }

    // Reads a rectangle of the root window into the segment, row after row.
    bool read(xcb_window_t root, int x, int y, int width, int height) {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c_,
            xcb_shm_get_image(c_, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr));
        return reply != nullptr;
    }

    std::uint32_t pixel(int width, int x, int y) const {
        std::uint32_t value = 0;
        std::memcpy(&value, data_ + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        return value & 0xFFFFFF;
    }

private:
    xcb_connection_t* c_ = nullptr;
    int id_ = -1;
    const std::uint8_t* data_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    bool attached_ = false;
};

// Where the squares are on screen and how large.
struct Location {
    double centreX = 0, centreY = 0;  // the marker square's centre
    double scale = 0;                 // screen pixels per source pixel
    int xs[code::kSquareCount] = {};  // the four centres on the read row
    int y = 0;
    int viewLeft = 0, viewRight = 0, viewTop = 0, viewBottom = 0;
};

// A whole-root picture to search.
struct Shot {
    const SharedImage& image;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const { return image.pixel(width, x, y); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

bool isMarker(std::uint32_t rgb) { return code::near(rgb, code::kMarker, 24); }

// How many pixels of marker a line across it holds, counting the smoothed
// pixels of its edges by how far their red lies between the background's
// and the marker's: smoothing moves colour across an edge but keeps the
// total, so this is the square's size even where the edges are blurred.
// Falls back to the count of marker-coloured pixels near the screen's edge.
enum class Axis { horizontal, vertical };

double markerSpan(const Shot& shot, int first, int last, int across, Axis axis) {
    const bool horizontal = axis == Axis::horizontal;
    auto red = [&](int along) {
        const std::uint32_t rgb = horizontal ? shot.at(along, across) : shot.at(across, along);
        return static_cast<double>(rgb >> 16 & 0xFF);
    };
    const int limit = horizontal ? shot.width : shot.height;
    constexpr int kMargin = 5;
    if (first - kMargin < 0 || last + kMargin >= limit) return last - first + 1;
    const double inside = red((first + last) / 2);
    const double outside = (red(first - kMargin) + red(last + kMargin)) / 2;
    if (inside - outside < 64) return last - first + 1;
    double span = 0;
    for (int along = first - kMargin + 1; along < last + kMargin; ++along) {
        span += std::clamp((red(along) - outside) / (inside - outside), 0.0, 1.0);
    }
    return span;
}

// The longest horizontal run of marker colour on every other row, widened
// into the square it belongs to.
std::optional<Location> findMarker(const Shot& shot, double minScale) {
    int bestWidth = 0, bestLeft = 0, bestRow = 0;
    for (int y = 0; y < shot.height; y += 2) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && isMarker(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run > bestWidth) {
                bestWidth = run;
                bestLeft = x - run;
                bestRow = y;
            }
            run = 0;
        }
    }
    if (bestWidth < 8) return std::nullopt;
    const int midX = bestLeft + bestWidth / 2;
    int top = bestRow, bottom = bestRow;
    while (top > 0 && isMarker(shot.at(midX, top - 1))) --top;
    while (bottom + 1 < shot.height && isMarker(shot.at(midX, bottom + 1))) ++bottom;
    // Measured again through the square's middle row: the widest run may
    // have been an edge row. Both sides of the square give its scale.
    const int midY = (top + bottom) / 2;
    int left = midX, right = midX;
    while (left > 0 && isMarker(shot.at(left - 1, midY))) --left;
    while (right + 1 < shot.width && isMarker(shot.at(right + 1, midY))) ++right;
    Location location;
    const double width = markerSpan(shot, left, right, midY, Axis::horizontal);
    const double height = markerSpan(shot, top, bottom, midX, Axis::vertical);
    location.scale = (width + height) / 2.0 / code::kSquare;
    location.centreX = (left + right) / 2.0;
    location.centreY = midY;
    if (location.scale < minScale) return std::nullopt;
    location.y = midY;
    for (int i = 0; i < code::kSquareCount; ++i) {
        location.xs[i] = static_cast<int>(std::lround(location.centreX + i * code::kPitch * location.scale));
    }
    if (location.xs[code::kSquareCount - 1] >= shot.width) return std::nullopt;
    return location;
}

std::optional<std::uint32_t> decodeAt(const Shot& shot, const Location& l) {
    std::uint32_t centres[code::kSquareCount] = {};
    for (int i = 0; i < code::kSquareCount; ++i) centres[i] = shot.at(l.xs[i], l.y);
    return code::decode(centres);
}

// How far from (x, y) the plain source picture goes in one direction: the
// walk stops after a stretch of pixels that are neither background nor band
// (a smoothed edge of the band is a few pixels wide; the view's border is not).
int reach(const Shot& shot, int x, int y, int dx, int dy, std::uint32_t background, int allowedGap) {
    int last = dx != 0 ? x : y, gap = 0;
    for (int px = x, py = y; shot.inside(px, py) && gap <= allowedGap; px += dx, py += dy) {
        const std::uint32_t rgb = shot.at(px, py);
        if (code::near(rgb, background, 12) || code::near(rgb, code::kBand, 12)) {
            last = dx != 0 ? px : py;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return last;
}

void measureView(const Shot& shot, Location& l, std::uint32_t frame) {
    const std::uint32_t background = code::backgroundFor(frame);
    const int gap = std::max(6, static_cast<int>(3 * l.scale));
    const double squareMiddle = code::kSquaresTop + code::kSquare / 2.0;
    const int plainY = static_cast<int>(std::lround(l.centreY + (code::kPlainRow - squareMiddle) * l.scale));
    const double markerMiddle = code::kSquaresLeft + code::kSquare / 2.0;
    // A column left of the squares, clear of them from top to bottom.
    const int plainX = static_cast<int>(std::lround(l.centreX + (code::kSquaresLeft - 24 - markerMiddle) * l.scale));
    if (!shot.inside(l.xs[0], plainY) || !shot.inside(plainX, plainY)) return;
    l.viewLeft = reach(shot, l.xs[0], plainY, -1, 0, background, gap);
    l.viewRight = reach(shot, l.xs[0], plainY, 1, 0, background, gap);
    l.viewTop = reach(shot, plainX, plainY, 0, -1, background, gap);
    l.viewBottom = reach(shot, plainX, plainY, 0, 1, background, gap);
}

void writeSnapshot(const char* path, const Shot& shot) {
    if (path == nullptr) return;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file) return;
    std::fprintf(file.get(), "P6\n%d %d\n255\n", shot.width, shot.height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(shot.width) * 3);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t rgb = shot.at(x, y);
            row[x * 3] = rgb >> 16 & 0xFF;
            row[x * 3 + 1] = rgb >> 8 & 0xFF;
            row[x * 3 + 2] = rgb & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), file.get());
    }
}

struct SampleOptions {
    const char* out = nullptr;
    double rate = 250;
    double minScale = 0;
    double locateSeconds = 20;
    const char* snapshot = nullptr;
};

bool sleepUntil(std::int64_t deadline, int fd) {
    const std::int64_t left = deadline - monotonicNs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    return ppoll(&p, 1, &wait, nullptr) > 0;
}

int sample(const SampleOptions& options) {
    Connection connection;
    if (!connection.ok()) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    xcb_connection_t* c = connection.get();
    const xcb_screen_t& screen = connection.screen();
    const int width = screen.width_in_pixels, height = screen.height_in_pixels;
    Reply<xcb_shm_query_version_reply_t> shmVersion(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    Reply<xcb_damage_query_version_reply_t> damageVersion(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!shmVersion || !damageVersion) {
        std::fprintf(stderr, "the X server lacks MIT-SHM or DAMAGE\n");
        return 1;
    }
    SharedImage image(connection, static_cast<std::size_t>(width) * height * 4);
    if (!image.ok()) {
        std::fprintf(stderr, "cannot share memory with the X server\n");
        return 1;
    }
    const Shot shot{image, width, height};

    std::optional<Location> location;
    std::string seen = "no marker square on screen";
    const std::int64_t giveUp = monotonicNs() + static_cast<std::int64_t>(options.locateSeconds * 1e9);
    while (!stopRequested && monotonicNs() < giveUp) {
        if (image.read(screen.root, 0, 0, width, height)) {
            if (auto any = findMarker(shot, 0)) {
                char text[160];
                std::snprintf(text, sizeof text, "largest marker at %.0f,%.0f, scale %.2f", any->centreX,
                              any->centreY, any->scale);
                seen = text;
            }
            if (auto found = findMarker(shot, options.minScale)) {
                if (auto frame = decodeAt(shot, *found)) {
                    measureView(shot, *found, *frame);
                    location = found;
                    break;
                }
            }
        }
        timespec pause{0, 100'000'000};
        nanosleep(&pause, nullptr);
    }
    writeSnapshot(options.snapshot, shot);
    if (!location) {
        std::printf("not-located %s\n", seen.c_str());
        return 3;
    }
    const Location& l = *location;
    std::printf("located %d %d %.3f view %dx%d+%d+%d\n", l.xs[0], l.y, l.scale, l.viewRight - l.viewLeft + 1,
                l.viewBottom - l.viewTop + 1, l.viewLeft, l.viewTop);
    std::fflush(stdout);

    // DAMAGE over the root reports drawing in every window on it; only what
    // touches the read row counts.
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, screen.root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    const int rowLeft = l.xs[0], rowWidth = l.xs[code::kSquareCount - 1] - l.xs[0] + 1;
    auto touchesRow = [&](const xcb_rectangle_t& r) {
        return r.y <= l.y && l.y < r.y + r.height && r.x <= rowLeft + rowWidth - 1 && rowLeft < r.x + r.width;
    };

    struct Entry {
        char kind;
        std::int64_t ns;
        std::int64_t value;
    };
    std::vector<Entry> entries;
    entries.reserve(1 << 16);
    const auto period = static_cast<std::int64_t>(1e9 / options.rate);
    std::int64_t next = monotonicNs();
    const int fd = xcb_get_file_descriptor(c);
    while (!stopRequested && !xcb_connection_has_error(c)) {
        next += period;
        // Damage reports are read while waiting for the next read.
        do {
            while (auto* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == damageExtension->first_event + XCB_DAMAGE_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    if (touchesRow(notify->area)) entries.push_back({'D', monotonicNs(), 0});
                }
                std::free(event);
            }
        } while (!stopRequested && sleepUntil(next, fd));
        if (stopRequested) break;
        std::int64_t shown = -1;
        if (image.read(screen.root, rowLeft, l.y, rowWidth, 1)) {
            std::uint32_t centres[code::kSquareCount] = {};
            for (int i = 0; i < code::kSquareCount; ++i) centres[i] = image.pixel(rowWidth, l.xs[i] - rowLeft, 0);
            if (auto frame = code::decode(centres)) shown = *frame;
        }
        entries.push_back({'S', monotonicNs(), shown});
        // A late read is not made up for: the next one is a period from now.
        if (monotonicNs() > next + period) next = monotonicNs();
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(options.out, "w"), std::fclose);
    if (!out) return 1;
    for (const auto& e : entries) {
        if (e.kind == 'S') {
            std::fprintf(out.get(), "S %" PRId64 " %" PRId64 "\n", e.ns, e.value);
        } else {
            std::fprintf(out.get(), "D %" PRId64 "\n", e.ns);
        }
    }
    return 0;
}

int nudge(int x, int y, double rate) {
    Connection connection;
    if (!connection.ok()) return 1;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = connection.screen().root;
    const auto period = static_cast<std::int64_t>(1e9 / rate);
    std::int64_t next = monotonicNs();
    for (int step = 0; !stopRequested; ++step) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x + step % 2),
                            static_cast<std::int16_t>(y), 0);
        xcb_flush(c);
        next += period;
        const std::int64_t left = next - monotonicNs();
        if (left > 0) {
            const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            nanosleep(&wait, nullptr);
        }
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: stage_pipeline_sampler --out FILE [--rate HZ] [--min-scale S] [--locate-seconds N] "
                 "[--snapshot PPM]\n"
                 "       stage_pipeline_sampler --nudge X Y [--rate HZ]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction stop {};
    stop.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    SampleOptions options;
    std::optional<std::pair<int, int>> nudgeAt;
    double nudgeRate = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (word == "--rate" && hasValue) {
            options.rate = nudgeRate = std::atof(argv[++i]);
        } else if (word == "--min-scale" && hasValue) {
            options.minScale = std::atof(argv[++i]);
        } else if (word == "--locate-seconds" && hasValue) {
            options.locateSeconds = std::atof(argv[++i]);
        } else if (word == "--snapshot" && hasValue) {
            options.snapshot = argv[++i];
        } else if (word == "--nudge" && i + 2 < argc) {
            nudgeAt = std::pair{std::atoi(argv[i + 1]), std::atoi(argv[i + 2])};
            i += 2;
        } else {
            return usage();
        }
    }
    if (nudgeAt) return nudgeRate > 0 ? nudge(nudgeAt->first, nudgeAt->second, nudgeRate) : usage();
    if (options.out == nullptr || !(options.rate > 0)) return usage();
    return sample(options);
}
