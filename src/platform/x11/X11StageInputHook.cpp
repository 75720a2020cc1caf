#include "x11/X11StageInputHook.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "platform/KeyboardEvent.hpp"
#include "platform/MainQueue.hpp"
#include "x11/RawKeyTracker.hpp"
#include "x11/X11ActivePointerGrab.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11HiddenCursor.hpp"
#include "x11/X11KeyCodes.hpp"
#include "x11/X11PassiveGrabSet.hpp"
#include "x11/X11PointerCage.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

// One input as the event thread read it, handed to the main thread.
struct X11StageInputHook::Input {
    enum class Kind { motion, buttonPress, buttonRelease, keyPress, keyRelease };
    Kind kind = Kind::motion;
    double dx = 0.0;  // accelerated device motion, root pixels
    double dy = 0.0;
    // An absolute move: where it put the pointer, root pixels.
    std::optional<Point> absolute;
    std::uint32_t detail = 0;     // button number or keycode
    std::uint16_t state = 0;      // X modifier state of key events
    std::uint64_t flags = 0;      // modifiers held, from the raw keys
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    std::uint64_t generation = 0;  // the installation it belongs to
};

namespace {

constexpr std::uint32_t kButtonLeft = 1;
constexpr std::uint32_t kButtonMiddle = 2;
constexpr std::uint32_t kButtonRight = 3;
constexpr std::uint32_t kWheelUp = 4;
constexpr std::uint32_t kWheelDown = 5;
constexpr std::uint32_t kWheelRight = 7;
// A real pointer further than this from where Vistrel put it was moved by
// someone else: an application's own warp.
constexpr double kWarpTolerance = 1.0;
// Below this on both axes a move is taken as a relative step without asking
// the server; an absolute move there (the screen's top-left corner) is missed.
constexpr double kSmallestAbsoluteCheck = 48.0;
// How often the pointer is looked at for a warp by another client: those
// make no raw events, and pointing tools (on-screen pointers, remote
// desktops, xdotool) move the pointer that way.
constexpr double kWarpWatchInterval = 0.03;
// An application that warps the pointer during a drag (an endless knob) may
// do it once more just after the release; such a late warp is its own too.
constexpr double kApplicationWarpAfterRelease = 0.3;

void say(const std::string& line) {
    std::printf("[Vistrel] %s\n", line.c_str());
    std::fflush(stdout);
}

double fromFp3232(const xcb_input_fp3232_t& v) {
    return static_cast<double>(v.integral) + static_cast<double>(v.frac) / 4294967296.0;
}

double fromFp1616(xcb_input_fp1616_t v) { return static_cast<double>(v) / 65536.0; }

xcb_input_fp1616_t toFp1616(double v) { return static_cast<xcb_input_fp1616_t>(std::lround(v * 65536.0)); }

unsigned buttonBit(std::uint32_t button) { return 1u << (button - 1); }

bool isWheel(std::uint32_t button) { return button >= kWheelUp && button <= kWheelRight; }

// A gesture as a person presses it: "Alt+Escape", "Control+wheel up". The
// lock modifiers are left out: each gesture is grabbed with every lock state.
struct GestureNames {
    std::uint16_t alt = 0;
    std::uint16_t super = 0;
    std::map<xcb_keycode_t, std::string> keys;

    std::string modifiers(std::uint16_t mask) const {
        std::string text;
        if (mask & XCB_MOD_MASK_SHIFT) text += "Shift+";
        if (mask & XCB_MOD_MASK_CONTROL) text += "Control+";
        if (alt && (mask & alt)) text += "Alt+";
        if (super && (mask & super)) text += "Super+";
        return text;
    }
    std::string of(const X11PassiveGrabSet::Refusal& refusal) const {
        static const char* const kButtons[] = {"",         "left button", "middle button", "right button",
                                               "wheel up", "wheel down",  "wheel left",    "wheel right"};
        std::string what;
        if (!refusal.isKey) {
            what = refusal.detail < std::size(kButtons) ? kButtons[refusal.detail] : "button";
        } else if (auto it = keys.find(refusal.detail); it != keys.end()) {
            what = it->second;
        } else {
            what = "key " + std::to_string(refusal.detail);
        }
        return modifiers(refusal.modifiers) + what;
    }
};

// The refused gestures by name, each once, in the order they were grabbed.
std::string listOfGestures(const std::vector<X11PassiveGrabSet::Refusal>& refused, const GestureNames& names) {
    std::vector<std::string> seen;
    for (const auto& refusal : refused) {
        std::string name = names.of(refusal);
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(std::move(name));
    }
    std::string text;
    for (const auto& name : seen) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::uint32_t rawEventMask(bool on) {
    if (!on) return 0;
    return XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
}

void selectRawEvents(const XConnection& c, bool on) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = rawEventMask(on);
    xcb_input_xi_select_events(c.get(), c.root(), 1, &mask.head);
}

}  // namespace

std::unique_ptr<X11StageInputHook> X11StageInputHook::open(MainQueue& queue, X11DrawnCursor& cursor,
                                                           const std::string& displayName) {
    auto commands = XConnection::open(displayName);
    auto grabs = XConnection::open(displayName);
    auto raw = XConnection::open(displayName);
    if (!commands || !grabs || !raw) return nullptr;
    std::unique_ptr<X11StageInputHook> hook(
        new X11StageInputHook(queue, cursor, std::move(commands), std::move(grabs), std::move(raw)));
    if (!hook->prepareConnections()) return nullptr;
    hook->thread_ = std::thread([raw = hook.get()] { raw->run(); });
    return hook;
}

X11StageInputHook::X11StageInputHook(MainQueue& queue, X11DrawnCursor& cursor, std::unique_ptr<XConnection> commands,
                                     std::unique_ptr<XConnection> grabs, std::unique_ptr<XConnection> raw)
    : queue_(queue),
      cursor_(cursor),
      connection_(std::move(commands)),
      grabConnection_(std::move(grabs)),
      rawConnection_(std::move(raw)) {}

bool X11StageInputHook::prepareConnections() {
    xcb_connection_t* c = connection_->get();
    const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
    const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xi || !xi->present || !xfixes || !xfixes->present || !xtest || !xtest->present) return false;

    // XInput 2.2 at least on every connection that uses it (older clients get
    // no raw events while another client grabs), and XFixes 5 for barriers.
    for (const auto* x : {connection_.get(), rawConnection_.get()}) {
        auto version = fetchReply(x->get(), xcb_input_xi_query_version_reply,
                                  xcb_input_xi_query_version(x->get(), 2, 2));
        if (!version || version->major_version < 2 ||
            (version->major_version == 2 && version->minor_version < 2)) {
            return false;
        }
    }
    for (const auto* x : {connection_.get(), grabConnection_.get()}) {
        auto version =
            fetchReply(x->get(), xcb_xfixes_query_version_reply, xcb_xfixes_query_version(x->get(), 5, 0));
        if (!version || version->major_version < 5) return false;
    }
    xinputOpcode_ = xi->major_opcode;
    xfixesEventBase_ = xfixes->first_event;

    if (auto client = fetchReply(c, xcb_input_xi_get_client_pointer_reply,
                                 xcb_input_xi_get_client_pointer(c, XCB_WINDOW_NONE));
        client && client->set) {
        masterPointer_ = client->deviceid;
    }

    keyboardMap_.reload(*connection_);
    xcb_connection_t* g = grabConnection_->get();
    wakeWindow_ = xcb_generate_id(g);
    xcb_create_window(g, 0, wakeWindow_, grabConnection_->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    grabConnection_->flush();
    queuedEventsWake_ = ThreadWake();
    return queuedEventsWake_ && !connection_->hasError() && !grabConnection_->hasError() &&
           !rawConnection_->hasError();
}

void X11StageInputHook::wakeEventThread() { queuedEventsWake_.raise(); }

namespace {

// Wakes the event thread when a main-thread call ends, on every way out.
class EventThreadWake {
public:
    explicit EventThreadWake(std::function<void()> wake) : wake_(std::move(wake)) {}
    ~EventThreadWake() { wake_(); }
    EventThreadWake(const EventThreadWake&) = delete;
    EventThreadWake& operator=(const EventThreadWake&) = delete;

private:
    std::function<void()> wake_;
};

}  // namespace

X11StageInputHook::~X11StageInputHook() {
    deferredHandler_ = nullptr;
    if (handler_) remove();
    // A press still held when the hook goes keeps its place: the barriers go
    // with the connection, and the pointer is not moved under a held button.
    if (thread_.joinable()) {
        stopping_.store(true);
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow_;
        wake.type = XCB_ATOM_NONE;
        // With an empty mask the event goes to the window's creator: this connection.
        xcb_send_event(grabConnection_->get(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        grabConnection_->flush();
        thread_.join();
    }
}

// ---- Installation -----------------------------------------------------------------

bool X11StageInputHook::install(Handler handler) {
    if (handler_ || deferredHandler_ || !handler) return false;
    if (holdingPress_) {
        // The earlier stage's press still holds the pointer at its source
        // point; this stage begins from where the user was looking once it ends.
        deferredHandler_ = std::move(handler);
        return true;
    }
    const EventThreadWake wake([this] { wakeEventThread(); });
    const auto position = queryPointer();
    if (!position) return false;

    handler_ = std::make_shared<Handler>(std::move(handler));
    generation_.fetch_add(1);
    stage_ = *position;
    pointer_ = *position;
    {
        std::lock_guard lock(pendingMutex_);
        placedPointer_ = pointer_;
    }
    applicationShift_ = {};
    zone_ = StageInputAnswer::Zone::content;
    buttonsDown_ = 0;
    spaceHeld_ = false;
    keysDown_.clear();

    hiddenCursor_ = std::make_unique<X11HiddenCursor>(*connection_);
    xcb_xfixes_select_cursor_input(grabConnection_->get(), grabConnection_->root(),
                                   XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    publishCursorImage();
    cursor_.setPosition(stage_);
    cage_ = std::make_unique<X11PointerCage>(*connection_);
    cage_->enclose(static_cast<int>(std::floor(pointer_.x)), static_cast<int>(std::floor(pointer_.y)));
    if (!holding_.load()) selectRawEvents(*rawConnection_, true);
    holding_.store(false);
    seedHeldKeys();
    installGrabs();
    delivering_.store(true);
    connection_->flush();
    grabConnection_->flush();

    // A first move without motion puts the real pointer where the stage says
    // the pointer is, before the user touches anything.
    Input first;
    first.kind = Input::Kind::motion;
    first.generation = generation_.load();
    push(first);
    watchForWarps(generation_.load());
    return true;
}

void X11StageInputHook::watchForWarps(std::uint64_t generation) {
    warpWatch_ = queue_.asyncAfter(kWarpWatchInterval, [this, generation, alive = lifetime_.watch()] {
        if (alive.expired() || !handler_ || generation != generation_.load()) return;
        followForeignWarp();
        if (handler_ && generation == generation_.load()) watchForWarps(generation);
    });
}

void X11StageInputHook::followForeignWarp() {
    // During a press, and for a moment after it, a warp is the application's
    // own (an endless knob), and the next move takes it in.
    if (buttonsDown_ != 0 || queue_.now() - lastRelease_ < kApplicationWarpAfterRelease) return;
    {
        std::lock_guard lock(pendingMutex_);
        if (!pending_.empty()) return;  // the moves on their way come first
    }
    const auto actual = queryPointer();
    if (!actual) return;
    // Inside the cage's pixel the pointer is where it was put.
    if (std::abs(actual->x - pointer_.x) < 1.0 + kWarpTolerance &&
        std::abs(actual->y - pointer_.y) < 1.0 + kWarpTolerance) {
        return;
    }
    // Someone put the pointer on a place of the screen, which is a place of
    // the stage to the user looking at it: an absolute move to there.
    Input moved;
    moved.kind = Input::Kind::motion;
    moved.absolute = *actual;
    moved.generation = generation_.load();
    onMotion(moved);
    connection_->flush();
}

void X11StageInputHook::seedHeldKeys() {
    // Keys pressed or released while no stage was up produced no raw events
    // here: a Control still held from the hotkey that latched, or released
    // after the last stage ended, would otherwise count wrongly for the first
    // wheel step. The reading goes on the raw connection itself, so its
    // sequence number splits the raw events into those before it (already
    // part of the reading) and those after.
    xcb_connection_t* raw = rawConnection_->get();
    const auto cookie = xcb_query_keymap(raw);
    auto reply = fetchReply(raw, xcb_query_keymap_reply, cookie);
    if (!reply) return;
    KeySeed seed;
    std::copy(std::begin(reply->keys), std::end(reply->keys), seed.keysDown.begin());
    seed.firstSequenceAfter = cookie.sequence;
    std::lock_guard lock(pendingMutex_);
    keySeed_ = seed;
}

void X11StageInputHook::installGrabs() {
    grabs_ = std::make_unique<X11PassiveGrabSet>(*grabConnection_);
    const std::uint16_t shift = XCB_MOD_MASK_SHIFT;
    const std::uint16_t control = XCB_MOD_MASK_CONTROL;
    const std::uint16_t alt = keyboardMap_.altMask();
    const std::uint16_t super = keyboardMap_.superMask();
    std::vector<std::uint16_t> combinations;
    for (unsigned bits = 0; bits < 16; ++bits) {
        combinations.push_back(static_cast<std::uint16_t>(((bits & 1) ? shift : 0) | ((bits & 2) ? control : 0) |
                                                          ((bits & 4) ? alt : 0) | ((bits & 8) ? super : 0)));
    }
    auto keycode = [this](std::uint16_t virtualKey) -> std::optional<xcb_keycode_t> {
        const auto keysym = X11KeyCodes::keysymOf(virtualKey);
        if (!keysym) return std::nullopt;
        return keyboardMap_.keycodeOf(*keysym);
    };
    const auto space = keycode(KeyCode::space);
    const auto escape = keycode(KeyCode::escape);
    std::vector<xcb_keycode_t> arrows;
    for (auto k : {KeyCode::leftArrow, KeyCode::rightArrow, KeyCode::downArrow, KeyCode::upArrow}) {
        if (auto code = keycode(k)) arrows.push_back(*code);
    }

    for (const std::uint16_t lock : keyboardMap_.lockCombinations()) {
        for (const std::uint16_t mods : combinations) {
            const std::uint16_t m = mods | lock;
            // Wheel with Control, Alt or Super zooms; Alt+left and the middle
            // button pan. These never reach an application while the stage is up.
            if (mods & (control | alt | super)) {
                for (std::uint8_t wheel = kWheelUp; wheel <= kWheelRight; ++wheel) grabs_->grabButton(wheel, m);
            }
            if (mods & alt) grabs_->grabButton(kButtonLeft, m);
            grabs_->grabButton(kButtonMiddle, m);
            // Escape may end the stage with any modifiers; arrows pan unless
            // Control or Super is held without Alt, when they always pass.
            if (escape) grabs_->grabKey(*escape, m, KeyGrabMode::sync);
            const bool arrowsAlwaysPass = (mods & (control | super)) && !(mods & alt);
            if (!arrowsAlwaysPass) {
                for (auto arrow : arrows) grabs_->grabKey(arrow, m, KeyGrabMode::sync);
            }
        }
        // Space is the stage's only with no modifier at all.
        if (space) grabs_->grabKey(*space, lock, KeyGrabMode::sync);
    }
    const auto refused = grabs_->refusals();
    std::string refusedGestures;
    if (!refused.empty()) {
        GestureNames names{alt, super, {}};
        if (escape) names.keys[*escape] = "Escape";
        if (space) names.keys[*space] = "Space";
        const char* const arrowNames[] = {"Left", "Right", "Down", "Up"};
        for (std::size_t i = 0; i < arrows.size(); ++i) names.keys[arrows[i]] = arrowNames[i];
        refusedGestures = listOfGestures(refused, names);
    }
    // Typically the window manager's own bindings, the same at every stage:
    // said when they change, not at each start. The README names the
    // setting that frees them on each desktop.
    if (refusedGestures == refusedGesturesSaid_) return;
    refusedGesturesSaid_ = refusedGestures;
    if (refusedGestures.empty()) {
        say("stage input: every stage gesture is the stage's again");
    } else {
        say("stage input: another program holds these gestures, so they stay with it: " + refusedGestures);
    }
}

void X11StageInputHook::remove() {
    if (warpWatch_) warpWatch_->cancel();
    warpWatch_.reset();
    if (deferredHandler_) {
        // A stage that never began: the earlier press goes on being held.
        deferredHandler_ = nullptr;
        return;
    }
    if (!handler_) return;
    const EventThreadWake wake([this] { wakeEventThread(); });
    // The server's own word on the buttons: a release already on its way
    // here must not leave the pointer held for one that never comes.
    const bool holdPress = (serverButtonsDown() & 0x7u) != 0;
    // The raw buttons of a held press keep coming (under the next
    // generation), for the release that ends it.
    holding_.store(holdPress);
    // The handler goes last, after everything it could be called from.
    auto handler = std::move(handler_);
    delivering_.store(false);
    generation_.fetch_add(1);
    {
        std::lock_guard lock(pendingMutex_);
        pending_.clear();
    }
    xcb_connection_t* g = grabConnection_->get();
    if (!holdPress) {
        selectRawEvents(*rawConnection_, false);
        rawConnection_->flush();
    }
    xcb_xfixes_select_cursor_input(g, grabConnection_->root(), 0);
    grabs_.reset();
    pointerGrab_.reset();
    // A key press may still hold the keyboard frozen for an answer that will
    // never come; thaw it, and end any grab a pressed gesture key activated.
    xcb_allow_events(g, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(g, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(g, XCB_CURRENT_TIME);
    grabConnection_->flush();
    cursor_.setPosition(std::nullopt);
    if (holdPress) {
        // The system cursor shows where the application sees the press.
        hiddenCursor_.reset();
        holdingPress_ = true;
        buttonsDown_ = serverButtonsDown() & 0x7u;
        connection_->flush();
        say("stage input: the stage ended with a button held; the press stays where the application saw it "
            "until the button is released");
        return;
    }
    putPointerBack();
}

void X11StageInputHook::putPointerBack() {
    // The user was looking at the drawn cursor: the system cursor reappears there.
    cage_.reset();
    xcb_input_xi_warp_pointer(connection_->get(), XCB_WINDOW_NONE, connection_->root(), 0, 0, 0, 0, toFp1616(stage_.x),
                              toFp1616(stage_.y), masterPointer_);
    pointer_ = stage_;
    hiddenCursor_.reset();
    connection_->flush();
}

void X11StageInputHook::processWhileHolding(const Input& input) {
    // Moves change nothing: the cage keeps the pointer at the press. A
    // button or a move is a moment to ask the server whether all buttons are
    // up, so a release that went unseen never leaves the pointer caged.
    if (input.kind == Input::Kind::keyPress || input.kind == Input::Kind::keyRelease) return;
    buttonsDown_ = serverButtonsDown() & 0x7u;
    if (buttonsDown_ == 0) endHold();
}

void X11StageInputHook::endHold() {
    holdingPress_ = false;
    buttonsDown_ = 0;
    applicationShift_ = {};
    Handler deferred = std::move(deferredHandler_);
    deferredHandler_ = nullptr;
    {
        std::lock_guard lock(pendingMutex_);
        pending_.clear();
    }
    putPointerBack();
    if (deferred) {
        // Raw events stay selected for the stage that waited.
        if (!install(std::move(deferred))) {
            holding_.store(false);
            selectRawEvents(*rawConnection_, false);
            rawConnection_->flush();
        }
        return;
    }
    holding_.store(false);
    selectRawEvents(*rawConnection_, false);
    rawConnection_->flush();
}

unsigned X11StageInputHook::serverButtonsDown() const {
    xcb_connection_t* c = connection_->get();
    auto reply = fetchReply(c, xcb_input_xi_query_pointer_reply,
                            xcb_input_xi_query_pointer(c, connection_->root(), masterPointer_));
    if (!reply || xcb_input_xi_query_pointer_buttons_length(reply.get()) < 1) return 0;
    // Bit n of the mask is button n; the stage's bits count from button 1.
    const std::uint32_t mask = xcb_input_xi_query_pointer_buttons(reply.get())[0];
    return (mask >> 1) & 0x7u;
}

std::optional<Point> X11StageInputHook::stagePosition() const {
    if (!handler_) return std::nullopt;
    return stage_;
}

// ---- Event thread -----------------------------------------------------------------

void X11StageInputHook::run() {
    xcb_connection_t* grab = grabConnection_->get();
    xcb_connection_t* raw = rawConnection_->get();
    RawKeyTracker tracker(keyboardMap_);
    pollfd fds[3] = {{xcb_get_file_descriptor(grab), POLLIN, 0},
                     {xcb_get_file_descriptor(raw), POLLIN, 0},
                     {queuedEventsWake_.fd(), POLLIN, 0}};
    while (!stopping_.load()) {
        bool any = false;
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(raw)}) {
            any = true;
            readRawEvent(*event, tracker);
        }
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(grab)}) {
            any = true;
            if ((event->response_type & 0x7F) == XCB_KEY_RELEASE) {
                // The server's auto-repeat sends a release and a press with
                // the same time stamp; the pair is a held key, not a tap, so
                // only the press (a repeat) goes on.
                XReply<xcb_generic_event_t> next(xcb_poll_for_event(grab));
                if (next && (next->response_type & 0x7F) == XCB_KEY_PRESS) {
                    const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(*event);
                    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(*next);
                    if (press.detail == release.detail && press.time == release.time) {
                        readGrabEvent(*next);
                        continue;
                    }
                }
                readGrabEvent(*event);
                if (next) readGrabEvent(*next);
                continue;
            }
            readGrabEvent(*event);
        }
        if (xcb_connection_has_error(grab) || xcb_connection_has_error(raw)) return;
        if (any) continue;
        // Replies the main thread reads can leave events queued without the
        // socket waking us; it says so through the wake, and the time-out
        // bounds the wait should anything else read there.
        ::poll(fds, 3, 500);
        if ((fds[2].revents & POLLIN) != 0) queuedEventsWake_.drain();
    }
}

void X11StageInputHook::applyKeySeedIfDue(const xcb_generic_event_t& event, RawKeyTracker& tracker) {
    std::optional<KeySeed> seed;
    {
        std::lock_guard lock(pendingMutex_);
        if (!keySeed_) return;
        // Events from before the reading are already in it; the first one
        // after it is the moment to take the reading over.
        const auto sinceReading = static_cast<std::int32_t>(event.full_sequence - keySeed_->firstSequenceAfter);
        if (sinceReading < 0) return;
        seed = std::exchange(keySeed_, std::nullopt);
    }
    tracker.resetTo(seed->keysDown);
    heldFlags_ = tracker.heldFlags();
}

void X11StageInputHook::readRawEvent(const xcb_generic_event_t& event, RawKeyTracker& tracker) {
    const std::uint8_t type = event.response_type & 0x7F;
    applyKeySeedIfDue(event, tracker);
    if (type == XCB_MAPPING_NOTIFY) {
        keyboardMap_.reload(*connection_);
        return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (ge.extension != xinputOpcode_) return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(&event);
    if (ge.event_type == XCB_INPUT_RAW_KEY_PRESS || ge.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        // Raw events carry no modifier state; the keys themselves tell it.
        const auto keycode = static_cast<xcb_keycode_t>(raw->detail);
        const auto translated = ge.event_type == XCB_INPUT_RAW_KEY_PRESS ? tracker.press(keycode, false)
                                                                          : tracker.release(keycode);
        if (translated) heldFlags_ = translated->flags;
        return;
    }
    if (!delivering_.load() && !holding_.load()) return;
    Input input;
    input.flags = heldFlags_;
    input.generation = generation_.load();
    switch (ge.event_type) {
        case XCB_INPUT_RAW_MOTION: {
            // The transformed (accelerated) values, so the drawn cursor moves
            // at the speed the user is used to.
            const std::uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
            const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(raw);
            const int maskBits = xcb_input_raw_button_press_valuator_mask_length(raw) * 32;
            int index = 0;
            std::optional<double> axisValue[2];
            for (int axis = 0; axis < 2 && axis < maskBits; ++axis) {
                if (!(mask[0] & (1u << axis))) continue;
                axisValue[axis] = fromFp3232(values[index++]);
                (axis == 0 ? input.dx : input.dy) = *axisValue[axis];
            }
            if (!axisValue[0] && !axisValue[1]) return;  // a scroll valuator alone
            if (input.dx == 0.0 && input.dy == 0.0 && !axesOf(raw->sourceid).absolute) return;
            input.kind = Input::Kind::motion;
            input.absolute = absoluteTarget(raw->sourceid, axisValue[0], axisValue[1]);
            if (input.absolute) input.dx = input.dy = 0.0;
            push(input);
            return;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            input.kind = ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS ? Input::Kind::buttonPress
                                                                     : Input::Kind::buttonRelease;
            input.detail = raw->detail;
            input.time = raw->time;
            push(input);
            return;
        default:
            return;
    }
}

const X11StageInputHook::DeviceAxes& X11StageInputHook::axesOf(std::uint16_t device) {
    if (auto it = deviceAxes_.find(device); it != deviceAxes_.end()) return it->second;
    DeviceAxes axes;
    xcb_connection_t* raw = rawConnection_->get();
    if (auto reply = fetchReply(raw, xcb_input_xi_query_device_reply, xcb_input_xi_query_device(raw, device))) {
        auto infos = xcb_input_xi_query_device_infos_iterator(reply.get());
        if (infos.rem > 0) {
            auto classes = xcb_input_xi_device_info_classes_iterator(infos.data);
            for (; classes.rem > 0; xcb_input_device_class_next(&classes)) {
                if (classes.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR) continue;
                const auto* valuator = reinterpret_cast<const xcb_input_valuator_class_t*>(classes.data);
                if (valuator->number > 1) continue;
                const double min = fromFp3232(valuator->min);
                const double max = fromFp3232(valuator->max);
                if (valuator->number == 0) {
                    axes.minX = min;
                    axes.maxX = max;
                    axes.absolute = valuator->mode == XCB_INPUT_VALUATOR_MODE_ABSOLUTE;
                } else {
                    axes.minY = min;
                    axes.maxY = max;
                }
            }
        }
    }
    // Devices come and go under the same number seldom enough that their
    // first description is kept.
    return deviceAxes_.emplace(device, axes).first->second;
}

std::optional<Point> X11StageInputHook::absoluteTarget(std::uint16_t device, std::optional<double> valueX,
                                                      std::optional<double> valueY) {
    const auto& screen = rawConnection_->screen();
    DeviceAxes& axes = deviceAxes_[device];  // axesOf() has filled it
    if (axes.absolute && axes.maxX > axes.minX && axes.maxY > axes.minY) {
        // A tablet or touch screen: its range spans the screen, and an axis
        // that did not change is left out of the event.
        if (valueX) axes.lastX = *valueX;
        if (valueY) axes.lastY = *valueY;
        return Point{(axes.lastX - axes.minX) / (axes.maxX - axes.minX) * (screen.width_in_pixels - 1),
                     (axes.lastY - axes.minY) / (axes.maxY - axes.minY) * (screen.height_in_pixels - 1)};
    }
    const double x = valueX.value_or(0.0);
    const double y = valueY.value_or(0.0);
    // A mouse's steps are small; checking them all would cost a round trip
    // each. A device that moved absolutely is checked on every move.
    if (movedAbsolutely_.count(device) == 0 && std::abs(x) < kSmallestAbsoluteCheck &&
        std::abs(y) < kSmallestAbsoluteCheck) {
        return std::nullopt;
    }
    // XTest's pointer and others like it say relative, yet send both kinds;
    // an absolute move carries the screen point itself and leaves the pointer
    // there, outside the barriers, where a relative one stays caged.
    xcb_connection_t* raw = rawConnection_->get();
    auto reply = fetchReply(raw, xcb_input_xi_query_pointer_reply,
                            xcb_input_xi_query_pointer(raw, rawConnection_->root(), masterPointer_));
    if (!reply) return std::nullopt;
    const Point now{fromFp1616(reply->root_x), fromFp1616(reply->root_y)};
    Point placed;
    {
        std::lock_guard lock(pendingMutex_);
        placed = placedPointer_;
    }
    const auto near = [](Point a, Point b) {
        return std::abs(a.x - b.x) < kWarpTolerance && std::abs(a.y - b.y) < kWarpTolerance;
    };
    const bool atValues = near(now, Point{x, y});
    const bool atPlaced = near(now, placed);
    bool absolute = false;
    if (atValues && !atPlaced) {
        absolute = true;
    } else if (atPlaced && movedAbsolutely_.count(device) > 0) {
        // Vistrel's own warp to the last move's source point landed before
        // this reading: a device that moved absolutely still does.
        absolute = true;
    }
    if (absolute) {
        movedAbsolutely_.insert(device);
        return Point{x, y};
    }
    movedAbsolutely_.erase(device);
    return std::nullopt;
}

void X11StageInputHook::readGrabEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (xfixesEventBase_ != 0 && type == xfixesEventBase_ + XCB_XFIXES_CURSOR_NOTIFY) {
        if (delivering_.load()) publishCursorImage();
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) return;  // the raw connection reloads the map
    if (!delivering_.load() || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)) {
        return;  // core pointer events of the grabs: the raw events tell the same
    }
    // Only the stage's own grabs bring core key events to this connection.
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    Input input;
    input.flags = heldFlags_;
    input.generation = generation_.load();
    input.kind = type == XCB_KEY_PRESS ? Input::Kind::keyPress : Input::Kind::keyRelease;
    input.detail = key.detail;
    input.state = key.state;
    input.time = key.time;
    push(input);
}

void X11StageInputHook::push(Input input) {
    bool schedule = false;
    {
        std::lock_guard lock(pendingMutex_);
        // Moves that pile up while the main thread is busy become one move.
        // An absolute move after another is simply the newer place.
        if (input.kind == Input::Kind::motion && !pending_.empty() &&
            pending_.back().kind == Input::Kind::motion && pending_.back().generation == input.generation &&
            pending_.back().flags == input.flags &&
            pending_.back().absolute.has_value() == input.absolute.has_value()) {
            pending_.back().dx += input.dx;
            pending_.back().dy += input.dy;
            pending_.back().absolute = input.absolute;
        } else {
            pending_.push_back(input);
        }
        schedule = !std::exchange(drainScheduled_, true);
    }
    if (schedule) {
        queue_.async([this, alive = lifetime_.watch()] {
            if (!alive.expired()) drain();
        });
    }
}

void X11StageInputHook::publishCursorImage() {
    // The command connection: it carries no events, so a round trip there
    // never swallows input meant for the event thread.
    xcb_connection_t* c = connection_->get();
    auto reply = fetchReply(c, xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(c));
    if (!reply) return;
    auto image = std::make_shared<X11DrawnCursor::Image>();
    image->width = reply->width;
    image->height = reply->height;
    image->hotspotX = reply->xhot;
    image->hotspotY = reply->yhot;
    image->serial = reply->cursor_serial;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    image->argb.assign(pixels, pixels + std::max(count, 0));
    cursor_.setImage(std::move(image));
}

// ---- Main thread --------------------------------------------------------------------

void X11StageInputHook::drain() {
    const EventThreadWake wake([this] { wakeEventThread(); });
    std::deque<Input> inputs;
    {
        std::lock_guard lock(pendingMutex_);
        inputs.swap(pending_);
        drainScheduled_ = false;
    }
    for (const auto& input : inputs) {
        if (holdingPress_) {
            processWhileHolding(input);
            continue;
        }
        if (!handler_ || input.generation != generation_.load()) break;
        process(input);
    }
    connection_->flush();
    grabConnection_->flush();
}

void X11StageInputHook::process(const Input& input) {
    switch (input.kind) {
        case Input::Kind::motion:
            onMotion(input);
            break;
        case Input::Kind::buttonPress:
        case Input::Kind::buttonRelease:
            onButton(input);
            break;
        case Input::Kind::keyPress:
        case Input::Kind::keyRelease:
            onKey(input);
            break;
    }
}

StageInputAnswer X11StageInputHook::ask(const StageInputEvent& event) {
    // A copy, so that a handler which removes the hook does not destroy itself mid-call.
    const auto handler = handler_;
    if (!handler) return {};
    return (*handler)(event);
}

StageEventType X11StageInputHook::draggedType() const {
    if (buttonsDown_ & buttonBit(kButtonLeft)) return StageEventType::leftMouseDragged;
    if (buttonsDown_ & buttonBit(kButtonRight)) return StageEventType::rightMouseDragged;
    if (buttonsDown_ & buttonBit(kButtonMiddle)) return StageEventType::otherMouseDragged;
    return StageEventType::mouseMoved;
}

void X11StageInputHook::onMotion(const Input& input) {
    const auto& screen = connection_->screen();
    const Point before = stage_;
    if (input.absolute) {
        // The device put the real pointer where the user pointed on the
        // stage; that is no application's warp, and the pointer is there now.
        stage_ = *input.absolute;
        if (auto actual = queryPointer()) pointer_ = *actual;
    } else {
        adoptApplicationWarp();
        stage_.x += input.dx;
        stage_.y += input.dy;
    }
    stage_.x = std::clamp(stage_.x, 0.0, static_cast<double>(screen.width_in_pixels - 1));
    stage_.y = std::clamp(stage_.y, 0.0, static_cast<double>(screen.height_in_pixels - 1));
    cursor_.setPosition(stage_);

    StageInputEvent event;
    event.type = draggedType();
    event.location = stage_;
    event.flags = input.flags;
    event.mouseDeltaX = stage_.x - before.x;
    event.mouseDeltaY = stage_.y - before.y;
    const StageInputAnswer answer = ask(event);
    if (!handler_) return;

    if (event.type == StageEventType::mouseMoved) {
        followZone(answer);
    } else if (answer.post) {
        movePointerTo(shiftedByApplication(answer.post->event.location));
    } else if (answer.verdict == InputVerdict::pass) {
        movePointerTo(stage_);
    }
    // Otherwise (a hand pan, a drag held in the letter-box) the real pointer stays put.
    updatePointerGrab();
}

void X11StageInputHook::followZone(const StageInputAnswer& answer) {
    zone_ = answer.zone;
    switch (answer.zone) {
        case StageInputAnswer::Zone::free:
            movePointerTo(stage_);
            break;
        case StageInputAnswer::Zone::content:
            // Where a click goes: to the copy of the move when one was posted,
            // or else (no receiver chosen for moves yet, on a stage over the
            // whole display) to the window under it, which no grab may take.
            movePointerTo(answer.post ? shiftedByApplication(answer.post->event.location) : answer.clickPoint);
            break;
        case StageInputAnswer::Zone::blocked:
            break;  // the pointer grab takes the clicks; the real pointer stays put
    }
}

Point X11StageInputHook::shiftedByApplication(Point target) const {
    return {target.x + applicationShift_.x, target.y + applicationShift_.y};
}

void X11StageInputHook::onButton(const Input& input) {
    const std::uint32_t button = input.detail;
    const bool press = input.kind == Input::Kind::buttonPress;
    StageInputEvent event;
    event.location = stage_;
    event.flags = input.flags;
    if (isWheel(button)) {
        if (!press) return;  // a wheel step is one press and one release
        event.type = StageEventType::scrollWheel;
        event.scrollDeltaLines = button == kWheelUp ? 1 : button == kWheelDown ? -1 : 0;
    } else if (button == kButtonLeft || button == kButtonMiddle || button == kButtonRight) {
        if (press) {
            buttonsDown_ |= buttonBit(button);
        } else {
            buttonsDown_ &= ~buttonBit(button);
        }
        if (button == kButtonLeft) event.type = press ? StageEventType::leftMouseDown : StageEventType::leftMouseUp;
        if (button == kButtonRight) event.type = press ? StageEventType::rightMouseDown : StageEventType::rightMouseUp;
        if (button == kButtonMiddle) event.type = press ? StageEventType::otherMouseDown : StageEventType::otherMouseUp;
    } else {
        return;  // extra buttons are none of the stage's business
    }
    const StageInputAnswer answer = ask(event);
    if (!handler_) return;
    if (answer.post) movePointerTo(shiftedByApplication(answer.post->event.location));
    if (buttonsDown_ == 0) {
        if (!press && !isWheel(button)) lastRelease_ = queue_.now();
        applicationShift_ = {};
        updatePointerGrab();
    }
}

void X11StageInputHook::onKey(const Input& input) {
    const auto keycode = static_cast<xcb_keycode_t>(input.detail);
    const bool press = input.kind == Input::Kind::keyPress;
    StageInputEvent event;
    event.type = press ? StageEventType::keyDown : StageEventType::keyUp;
    event.location = stage_;
    event.keyCode = X11KeyCodes::virtualKeyOf(keyboardMap_.keysymOf(keycode)).value_or(X11KeyCodes::kUnmappedVirtualKey);
    event.flags = keyboardMap_.eventFlagsOf(input.state);
    if (press) {
        event.autorepeat = !keysDown_.insert(keycode).second;
    } else {
        keysDown_.erase(keycode);
    }
    const StageInputAnswer answer = ask(event);
    xcb_connection_t* g = grabConnection_->get();
    if (press) {
        // The press froze the keyboard: hand it on to the focused window, or
        // take it. (A press that came through an already active grab froze
        // nothing, and the server ignores the request.)
        xcb_allow_events(g, answer.verdict == InputVerdict::pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD,
                         input.time);
        grabConnection_->flush();
    }
    if (!handler_) return;
    if (event.keyCode == KeyCode::space) {
        if (!press) {
            spaceHeld_ = false;
        } else if (!event.autorepeat) {
            spaceHeld_ = answer.verdict == InputVerdict::consume;
        }
    }
    updatePointerGrab();
}

void X11StageInputHook::adoptApplicationWarp() {
    const auto actual = queryPointer();
    if (!actual) return;
    const double dx = actual->x - pointer_.x;
    const double dy = actual->y - pointer_.y;
    if (std::abs(dx) < kWarpTolerance && std::abs(dy) < kWarpTolerance) return;
    // During a drag the application's warp is kept (an endless knob puts the
    // pointer back after every step), and the drag goes on from there, so the
    // application sees steps of its own size and never a growing jump. With
    // no button down the next move simply takes the pointer back to the stage.
    if (buttonsDown_ != 0) {
        applicationShift_.x += dx;
        applicationShift_.y += dy;
    }
    pointer_ = *actual;
    {
        std::lock_guard lock(pendingMutex_);
        placedPointer_ = pointer_;
    }
    if (cage_) cage_->enclose(static_cast<int>(std::floor(pointer_.x)), static_cast<int>(std::floor(pointer_.y)));
}

void X11StageInputHook::movePointerTo(Point target) {
    const auto& screen = connection_->screen();
    // The server clamps warps to the screen; clamping here keeps the
    // expected position equal to the real one.
    target.x = std::clamp(target.x, 0.0, static_cast<double>(screen.width_in_pixels) - 0.01);
    target.y = std::clamp(target.y, 0.0, static_cast<double>(screen.height_in_pixels) - 0.01);
    if (target.x == pointer_.x && target.y == pointer_.y) return;
    xcb_input_xi_warp_pointer(connection_->get(), XCB_WINDOW_NONE, connection_->root(), 0, 0, 0, 0,
                              toFp1616(target.x), toFp1616(target.y), masterPointer_);
    pointer_ = target;
    {
        std::lock_guard lock(pendingMutex_);
        placedPointer_ = target;
    }
    if (cage_) cage_->enclose(static_cast<int>(std::floor(target.x)), static_cast<int>(std::floor(target.y)));
}

void X11StageInputHook::updatePointerGrab() {
    // While a button is down the grab stays as it was: an application owns
    // the drag it started, and a click taken by the stage stays taken.
    if (buttonsDown_ != 0) return;
    const bool wanted = zone_ == StageInputAnswer::Zone::blocked || spaceHeld_;
    if (wanted && !pointerGrab_) {
        pointerGrab_ = X11ActivePointerGrab::take(*grabConnection_);
    } else if (!wanted && pointerGrab_) {
        pointerGrab_.reset();
    }
}

std::optional<Point> X11StageInputHook::queryPointer() const {
    xcb_connection_t* c = connection_->get();
    auto reply = fetchReply(c, xcb_input_xi_query_pointer_reply,
                            xcb_input_xi_query_pointer(c, connection_->root(), masterPointer_));
    if (!reply) return std::nullopt;
    return Point{fromFp1616(reply->root_x), fromFp1616(reply->root_y)};
}

// ---- Posting ---------------------------------------------------------------------------

void X11StageInputHook::postToProcess(const StageInputEvent& event, std::int32_t /*pid*/) {
    if (!handler_) return;
    const EventThreadWake wake([this] { wakeEventThread(); });
    // X11 delivers to the window under the pointer or with the focus, which is
    // where the stage's target is; the process id needs no routing here.
    if (event.type == StageEventType::keyDown || event.type == StageEventType::keyUp) {
        typeKey(event);
        return;
    }
    movePointerTo(event.location);
    connection_->flush();
}

std::optional<StageInputEvent> X11StageInputHook::makeKeyboardEvent(std::uint16_t keyCode, KeyDirection direction) {
    const auto keysym = X11KeyCodes::keysymOf(keyCode);
    if (!keysym || !keyboardMap_.keycodeOf(*keysym)) return std::nullopt;
    StageInputEvent event;
    event.type = direction == KeyDirection::down ? StageEventType::keyDown : StageEventType::keyUp;
    event.keyCode = keyCode;
    event.location = stage_;
    return event;
}

void X11StageInputHook::typeKey(const StageInputEvent& event) {
    const auto keysym = X11KeyCodes::keysymOf(event.keyCode);
    if (!keysym) return;
    const auto keycode = keyboardMap_.keycodeOf(*keysym);
    if (!keycode) return;
    // On the grab connection, so that lifting the grab, typing and grabbing
    // again reach the server in this order.
    xcb_connection_t* c = grabConnection_->get();
    // The stage's own grab of the key would take the typed key back; it is
    // lifted until the server has delivered it to the focused window.
    if (grabs_) grabs_->suspendKey(*keycode);
    const std::uint8_t type = event.type == StageEventType::keyDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    xcb_test_fake_input(c, type, *keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    // One round trip: the server handles queued input before the next request.
    fetchReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
    if (grabs_) grabs_->resumeKey(*keycode);
    grabConnection_->flush();
}

}  // namespace vistrel::x11
