/*
 * Acts as a plain, blocking client of the X server over one xcb connection. Queries send a
 * request, wait for its reply and return ordinary values, with an empty, zero or false result when
 * the request failed. Requests without a reply are followed by sync(), so their effect is in place
 * when the method returns; single key presses and releases are the exception and stay queued until
 * tap(), sync() or a later round trip flushes them. The constructor sets the connection and the
 * root window the other methods work on, so check isConnected() before using them.
 */
#include "TestDisplay.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xtest.h>

namespace vistrel::testing {

namespace {

// xcb allocates replies and errors with malloc, so they must go back through free; delete would be
// wrong for them.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
// Owns one reply. A failed request leaves it null, which is why the methods below test it before
// reading a field.
template <typename T>
using Reply = std::unique_ptr<T, Free>;

}  // namespace

// xcb_connect returns an object even when it cannot connect, so the error check and not a null
// test decides whether the setup may be read. The root is the first screen's, whatever screen the
// display string names.
TestDisplay::TestDisplay(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(connection_)) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

// Disconnecting also ends the grabs this client still holds.
TestDisplay::~TestDisplay() {
    if (connection_) xcb_disconnect(connection_);
}

// The 0 is only_if_exists: an unknown name gets a new atom, so XCB_ATOM_NONE means the request
// itself failed.
xcb_atom_t TestDisplay::atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t TestDisplay::selectionOwner(const std::string& selection) {
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr));
    return r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// Both modes are asynchronous, so input keeps flowing while the grab is held instead of freezing
// until it is released.
bool TestDisplay::grabPointer() {
    Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr));
    // A refused grab still gets a reply, so the status has to be checked as well.
    return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void TestDisplay::ungrabPointer() {
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    sync();
}

std::vector<xcb_window_t> TestDisplay::children(xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    // A window that is gone gives the same empty list as one without children.
    if (!t) return {};
    const xcb_window_t* first = xcb_query_tree_children(t.get());
    // The ids are copied because the pointer leads into the reply, which is freed on return.
    return {first, first + xcb_query_tree_children_length(t.get())};
}

bool TestDisplay::isViewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Viewable is stricter than mapped: a mapped window inside an unmapped frame does not count.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The length is in 4-byte units, so 256 reads at most 1024 bytes of the name.
std::string TestDisplay::windowName(xcb_window_t window) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr));
    if (!r || r->format != 8) return {};
    const auto* text = static_cast<const char*>(xcb_get_property_value(r.get()));
    return {text, text + xcb_get_property_value_length(r.get())};
}

// At most five words fit a 32-bit client message; further ones are ignored and missing ones stay
// 0, so {2, 1} is sent as 2, 1, 0, 0, 0. The event goes to root with the substructure masks, which
// is how a window manager gets it, while event.window names the window it is about.
void TestDisplay::askManager(xcb_window_t window, const std::string& message, const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    sync();
}

void TestDisplay::killClientOf(xcb_window_t window) {
    xcb_kill_client(connection_, window);
    sync();
}

// Reads the mapping anew on each call, so a remapKey() is seen by the next look-up. The lowest
// keycode holding the keysym at any level wins and the level is not returned: for a shifted symbol
// the caller must hold Shift itself.
std::optional<xcb_keycode_t> TestDisplay::keycodeOf(std::uint32_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!map) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        for (int l = 0; l < per; ++l) {
            // The table has one row of `per` keysyms for each keycode. With min_keycode 8 and per
            // 7, row 30 starts at entry 210 and belongs to keycode 38.
            if (syms[i * per + l] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + i);
        }
    }
    return std::nullopt;
}

void TestDisplay::keyDownCode(xcb_keycode_t keycode) {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void TestDisplay::keyUpCode(xcb_keycode_t keycode) {
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void TestDisplay::keyDown(std::uint32_t keysym) {
    if (auto k = keycodeOf(keysym)) keyDownCode(*k);
}

// Looks the keysym up again, so after a remap between press and release use keyUpCode() with the
// code that was pressed.
void TestDisplay::keyUp(std::uint32_t keysym) {
    if (auto k = keycodeOf(keysym)) keyUpCode(*k);
}

// Releasing in reverse keeps modifiers around the key: Control, C goes Control down, C down, C up,
// Control up. Keysyms without a keycode are skipped.
void TestDisplay::tap(const std::vector<std::uint32_t>& keysyms) {
    for (auto k : keysyms) keyDown(k);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) keyUp(*it);
    sync();
}

// The server handles one client's requests in order, so the reply to this small query proves the
// earlier ones are done. It says nothing about whether other clients have reacted yet.
void TestDisplay::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

std::uint8_t TestDisplay::grabKey(std::uint32_t keysym, std::uint16_t modifiers) {
    auto k = keycodeOf(keysym);
    // No key carries the keysym; a nonzero code keeps this apart from a grab that succeeded.
    if (!k) return XCB_VALUE;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, *k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return error ? error->error_code : 0;
}

bool TestDisplay::grabKeyboard() {
    Reply<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void TestDisplay::ungrabKeyboard() {
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    sync();
}

// The same keysym in both columns makes the key give it with and without Shift.
void TestDisplay::remapKey(xcb_keycode_t keycode, std::uint32_t keysym) {
    const xcb_keysym_t syms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(connection_, 1, keycode, 2, syms);
    sync();
}

void TestDisplay::warpPointer(int x, int y) {
    xcb_warp_pointer(connection_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    sync();
}

std::optional<std::pair<int, int>> TestDisplay::pointerPosition() {
    Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!r) return std::nullopt;
    return std::pair<int, int>{r->root_x, r->root_y};
}

// The mask holds pressed pointer buttons as well as modifiers, and a failed query also reads as 0.
std::uint16_t TestDisplay::modifierState() {
    Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return r ? r->mask : 0;
}

std::optional<TestDisplay::PointerAcceleration> TestDisplay::pointerAcceleration() {
    Reply<xcb_get_pointer_control_reply_t> r(
        xcb_get_pointer_control_reply(connection_, xcb_get_pointer_control(connection_), nullptr));
    if (!r) return std::nullopt;
    return PointerAcceleration{r->acceleration_numerator, r->acceleration_denominator, r->threshold};
}

void TestDisplay::setPointerAcceleration(const PointerAcceleration& a) {
    xcb_change_pointer_control(connection_, static_cast<std::int16_t>(a.numerator),
                               static_cast<std::int16_t>(a.denominator), static_cast<std::int16_t>(a.threshold), 1, 1);
    sync();
}

// A missing property and a window id of 0 both mean that no window is active.
std::optional<std::uint32_t> TestDisplay::activeWindow() {
    auto words = rootCardinals("_NET_ACTIVE_WINDOW");
    if (words.empty() || words[0] == 0) return std::nullopt;
    return words[0];
}

std::vector<std::uint32_t> TestDisplay::rootCardinals(const std::string& property) {
    return windowCardinals(root_, property);
}

std::vector<std::uint32_t> TestDisplay::windowCardinals(xcb_window_t window, const std::string& property) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ANY, 0, 1024), nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes: 12 bytes make 3 words.
    return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

// Climbs parent by parent until the parent is root. A client inside a frame yields the frame; an
// unmanaged window, already a child of root, yields itself. Sixteen levels bound the climb.
std::optional<xcb_window_t> TestDisplay::frameOf(xcb_window_t window) {
    xcb_window_t current = window;
    for (int i = 0; i < 16; ++i) {
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!t) return std::nullopt;
        if (t->parent == root_) return current;
        current = t->parent;
    }
    return std::nullopt;
}

// X reports the size without the border but the position of the outer corner, so 100 wide with a
// border of 2 gives 104. The position is relative to the parent, hence to root only for its
// children.
std::optional<std::vector<int>> TestDisplay::outerGeometry(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!g) return std::nullopt;
    return std::vector<int>{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}

}  // namespace vistrel::testing
