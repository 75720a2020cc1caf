#include "x11/X11HotKeys.hpp"

#include <cstdio>
#include <vector>

#include <X11/keysym.h>

#include "platform/HotKeyName.hpp"
#include "platform/MainQueue.hpp"
#include "x11/X11EventThread.hpp"
#include "x11/Ewmh.hpp"
#include "x11/X11KeyCodes.hpp"
#include "x11/XProperties.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

X11HotKeys::X11HotKeys(X11EventThread& events, MainQueue& queue) : events_(events), queue_(queue) {
    events_.addEventListener([this](const xcb_generic_event_t& e) { onEvent(e); });
    if (events_.observesRawKeys()) {
        events_.addKeyListener([this](const KeyboardEvent& e) { onRawKey(e); });
    } else {
        std::printf("[Vistrel] Hot keys cannot work while another program holds the keyboard (an open menu): "
                    "this X server sends no XInput 2.2 raw key events\n");
        std::fflush(stdout);
    }
    events_.addMappingListener([this, alive = lifetime_.watch()] {
        queue_.async([this, alive] {
            if (alive.lock()) regrabAfterMappingChange();
        });
    });
}

X11HotKeys::~X11HotKeys() {
    std::lock_guard lock(mutex_);
    for (const auto& [reference, r] : registrations_) {
        if (r.keycode) ungrabVariants(*r.keycode, r.xModifiers);
    }
    events_.connection().flush();
}

void X11HotKeys::setPressHandler(PressHandler handler) { handlers_->press = std::move(handler); }

// Goes from virtual key to keysym to keycode, so the result depends on the current layout: code 18
// is XK_1, which lives on whichever key the map lists for it. An empty result means the key has no
// table row or the layout cannot type it.
std::optional<xcb_keycode_t> X11HotKeys::keycodeFor(std::uint16_t virtualKey) const {
    const auto keysym = X11KeyCodes::keysymOf(virtualKey);
    if (!keysym) return std::nullopt;
    if (auto code = events_.keyboardMap().keycodeOf(*keysym)) return code;
    // Some layouts type no grave accent at all; the hot key then lives on the
    // key left of 1, where a US keyboard has it.
    if (*keysym == XK_grave) return X11KeyCodes::kTildeKeyX;
    return std::nullopt;
}

std::uint16_t X11HotKeys::xModifiersOf(std::uint32_t modifiers) const {
    const auto& map = events_.keyboardMap();
    std::uint16_t x = 0;
    if (modifiers & HotKeyModifiers::shift) x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyModifiers::control) x |= XCB_MOD_MASK_CONTROL;
    // Shift and Control have fixed bits, but Alt and Super are looked up in the map. The result
    // can therefore change with a new mapping, which is why entries keep the original modifiers
    // next to the X ones.
    if (modifiers & HotKeyModifiers::option) x |= map.altMask();
    if (modifiers & HotKeyModifiers::command) x |= map.superMask();
    return x;
}

std::uint8_t X11HotKeys::grabVariants(xcb_keycode_t keycode, std::uint16_t modifiers) {
    const XConnection& c = events_.connection();
    const auto locks = events_.keyboardMap().lockCombinations();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : locks) {
        // All requests go out before the first check waits for an answer, so the variants share a
        // round trip. Control (4) with NumLock on Mod2 (16) is grabbed as 4, 6, 20 and 22.
        cookies.push_back(xcb_grab_key_checked(c.get(), 1, c.root(), static_cast<std::uint16_t>(modifiers | lock),
                                               keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::uint8_t firstError = 0;
    std::vector<std::uint16_t> granted;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // Every cookie is checked even after a failure, because the cleanup must know exactly
        // which variants were granted. cookies[i] belongs to locks[i], so both lists must keep the
        // same order.
        const std::uint8_t error = c.check(cookies[i]);
        if (error == 0) granted.push_back(locks[i]);
        else if (firstError == 0) firstError = error;
    }
    if (firstError != 0) {
        // Half a hot key would fire only with some lock states; release it all.
        for (std::uint16_t lock : granted)
            xcb_ungrab_key(c.get(), keycode, c.root(), static_cast<std::uint16_t>(modifiers | lock));
        c.flush();
    }
    return firstError;
}

// The requests are only buffered here; each caller flushes once after its last change.
void X11HotKeys::ungrabVariants(xcb_keycode_t keycode, std::uint16_t modifiers) {
    const XConnection& c = events_.connection();
    for (std::uint16_t lock : events_.keyboardMap().lockCombinations())
        xcb_ungrab_key(c.get(), keycode, c.root(), static_cast<std::uint16_t>(modifiers | lock));
}

HotKeyRegistration X11HotKeys::registerHotKey(std::uint32_t hotKeyID, std::uint16_t keyCode,
                                              std::uint32_t modifiers) {
    Registration r;
    r.hotKeyID = hotKeyID;
    r.virtualKey = keyCode;
    r.modifiers = modifiers;
    r.keycode = keycodeFor(keyCode);
    r.xModifiers = xModifiersOf(modifiers);
    // A key the keyboard cannot produce is what the server calls a bad value.
    if (!r.keycode) return {XCB_VALUE, std::nullopt};
    const std::uint8_t status = grabVariants(*r.keycode, r.xModifiers);
    if (status != 0) return {status, std::nullopt};
    // The entry is added only after the grabs succeeded, so a failed registration leaves nothing
    // to undo. References start at 1 and only grow, so an unregistered one is not handed out
    // again.
    std::lock_guard lock(mutex_);
    const std::uint64_t reference = nextReference_++;
    registrations_[reference] = r;
    return {0, reference};
}

void X11HotKeys::unregisterHotKey(std::uint64_t reference) {
    std::lock_guard lock(mutex_);
    auto it = registrations_.find(reference);
    // An unknown reference is ignored, which makes a second unregister of the same hot key
    // harmless. A known entry may have no keycode after a mapping change; then there is no grab to
    // release, but the entry still goes.
    if (it == registrations_.end()) return;
    if (it->second.keycode) ungrabVariants(*it->second.keycode, it->second.xModifiers);
    events_.connection().flush();
    registrations_.erase(it);
}

bool X11HotKeys::installKeyboardHook(KeyHookHandler handler) {
    // The handler is replaced before the early returns, so a second call swaps it without adding a
    // second listener, which would deliver each event twice.
    handlers_->tap = std::move(handler);
    if (tapInstalled_) return true;
    if (!events_.observesRawKeys()) return false;
    tapInstalled_ = true;
    std::printf("[Vistrel] The keyboard tap only observes on X11: keys it claims still reach the focused client\n");
    std::fflush(stdout);
    // The listener captures the shared handlers and the queue instead of this object, so neither
    // it nor its queued tasks reach back into members. The handler is looked up when the task
    // runs, so the latest one gets the event.
    events_.addKeyListener([handlers = handlers_, &queue = queue_](const KeyboardEvent& e) {
        if (e.type == KeyboardEvent::Type::flagsChanged) return;
        queue.async([handlers, e] {
            if (handlers->tap) handlers->tap(e);
        });
    });
    return true;
}

void X11HotKeys::regrabAfterMappingChange() {
    std::lock_guard lock(mutex_);
    for (auto& [reference, r] : registrations_) {
        const auto keycode = keycodeFor(r.virtualKey);
        const std::uint16_t xModifiers = xModifiersOf(r.modifiers);
        // Entries that resolve to the same key and modifiers keep their grabs, so they have no gap
        // in which a press could be missed.
        if (keycode == r.keycode && xModifiers == r.xModifiers) continue;
        // The old grab must be released with the old values, before the next two lines overwrite
        // them.
        if (r.keycode) ungrabVariants(*r.keycode, r.xModifiers);
        r.keycode = keycode;
        r.xModifiers = xModifiers;
        const std::uint8_t status = keycode ? grabVariants(*keycode, xModifiers) : XCB_VALUE;
        if (status != 0) {
            // The entry stays registered without a keycode. It then differs from any keycode found
            // at the next mapping change, so the grab is tried again, and onEvent cannot match it
            // meanwhile.
            r.keycode.reset();
            std::printf("[Vistrel] Hotkey ID=%u %s lost after a keyboard mapping change -> status=%u\n", r.hotKeyID,
                        hotKeyName(r.virtualKey, r.modifiers).c_str(), status);
            std::fflush(stdout);
        }
    }
    events_.connection().flush();
}

bool X11HotKeys::isAutoRepeat(const xcb_key_press_event_t& key) {
    // A core press with no new raw press of its key behind it is the server's
    // auto-repeat. Counting presses needs no release, which another client's
    // grab can keep from this connection. Without raw events, a repeat is a
    // release and a press with one timestamp, which a program typing quickly
    // can also produce.
    if (auto presses = events_.rawPressesOf(key.detail)) {
        // If the count was 2 at the last core press and is 3 now, the press is new and 3 is
        // stored; another core press with the count still at 3 is a repeat.
        const bool repeat = *presses == rawPressesSeen_[key.detail];
        rawPressesSeen_[key.detail] = *presses;
        return repeat;
    }
    return key.detail == lastReleaseKey_ && key.time == lastReleaseTime_;
}

namespace {

// How long a raw press of a hot key waits for its core press before it is
// taken as the hot key itself.
constexpr double kCorePressWait = 0.25;

std::uint32_t hotKeyModifiersOf(std::uint64_t flags) {
    std::uint32_t modifiers = 0;
    if (flags & EventFlags::shift) modifiers |= HotKeyModifiers::shift;
    if (flags & EventFlags::control) modifiers |= HotKeyModifiers::control;
    if (flags & EventFlags::option) modifiers |= HotKeyModifiers::option;
    if (flags & EventFlags::command) modifiers |= HotKeyModifiers::command;
    return modifiers;
}

}  // namespace

void X11HotKeys::onRawKey(const KeyboardEvent& event) {
    if (event.type != KeyboardEvent::Type::keyDown || event.autorepeat) return;
    const std::uint32_t modifiers = hotKeyModifiersOf(event.flags);
    std::optional<AwaitedPress> press;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [reference, r] : registrations_) {
            if (r.keycode && r.virtualKey == event.keyCode && r.modifiers == modifiers) {
                press = AwaitedPress{r.hotKeyID, *r.keycode, false};
                break;
            }
        }
    }
    if (!press) return;
    // The core press of a grab that fires comes right behind its raw press,
    // or once the keyboard thaws where a synchronous grab froze it for a
    // moment; a marker sent a while later comes after it, and tells whether
    // it did.
    const std::uint32_t token = nextToken_++;
    awaited_[token] = *press;
    queue_.async([this, token, alive = lifetime_.watch()] {
        if (!alive.lock()) return;
        queue_.asyncAfter(kCorePressWait, [this, token, alive] {
            if (alive.lock()) events_.sendMarker(token);
        });
    });
}

void X11HotKeys::onMarker(std::uint32_t token) {
    const auto it = awaited_.find(token);
    if (it == awaited_.end()) return;
    const AwaitedPress press = it->second;
    awaited_.erase(it);
    if (press.corePressSeen) return;
    // No grab fired: another client holds the keyboard, so the raw press is
    // the hot key.
    std::printf("[Vistrel] Hotkey ID=%u came while another program holds the keyboard (%s); "
                "acting on it from the raw key events\n",
                press.hotKeyID, keyboardHolder().c_str());
    std::fflush(stdout);
    rawPressesSeen_[press.keycode] = events_.rawPressesOf(press.keycode).value_or(0);
    queue_.async([handlers = handlers_, hotKeyID = press.hotKeyID] {
        if (handlers->press) handlers->press(hotKeyID);
    });
}

std::string X11HotKeys::keyboardHolder() const {
    // X11 does not say which client grabs; the window with the focus, or the
    // active one, is where an open menu or a drag lives.
    const XConnection& c = events_.connection();
    std::string text = "the focus is on ";
    xcb_window_t window = XCB_WINDOW_NONE;
    if (auto focus = fetchReply(c.get(), xcb_get_input_focus_reply, xcb_get_input_focus(c.get()))) {
        window = focus->focus;
    }
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == c.root()) {
        window = Ewmh::activeWindow(c).value_or(XCB_WINDOW_NONE);
        text = "no window has the focus; the active one is ";
    }
    if (window == XCB_WINDOW_NONE) return "no window has the focus";
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", window);
    text += id;
    // A toolkit may focus a child of its window; the active window names it then.
    for (xcb_window_t named : {window, Ewmh::activeWindow(c).value_or(XCB_WINDOW_NONE)}) {
        if (named == XCB_WINDOW_NONE) continue;
        auto name = XProperties::bytes(XProperties::read(c, named, c.atom("_NET_WM_NAME")).get());
        if (!name) name = XProperties::bytes(XProperties::read(c, named, XCB_ATOM_WM_NAME).get());
        if (name) return text + " \"" + *name + "\"";
    }
    return text;
}

void X11HotKeys::onEvent(const xcb_generic_event_t& event) {
    if (auto token = X11EventThread::markerOf(event)) {
        onMarker(*token);
        return;
    }
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_KEY_RELEASE) {
        const auto& key = reinterpret_cast<const xcb_key_release_event_t&>(event);
        lastReleaseKey_ = key.detail;
        lastReleaseTime_ = key.time;
        return;
    }
    if (type != XCB_KEY_PRESS) return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    // A grab fired for this key: the raw press waiting for it is answered.
    for (auto& [token, press] : awaited_) {
        if (press.keycode == key.detail) press.corePressSeen = true;
    }
    if (isAutoRepeat(key)) return;
    const auto& map = events_.keyboardMap();
    const std::uint16_t relevant = static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                                              map.altMask() | map.superMask());
    const std::uint16_t held = key.state & relevant;
    std::optional<std::uint32_t> id;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [reference, r] : registrations_) {
            if (r.keycode == key.detail && r.xModifiers == held) {
                id = r.hotKeyID;
                break;
            }
        }
    }
    if (!id) return;
    queue_.async([handlers = handlers_, hotKeyID = *id] {
        if (handlers->press) handlers->press(hotKeyID);
    });
}

}  // namespace vistrel::x11
