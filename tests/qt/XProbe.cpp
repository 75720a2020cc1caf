/*
 * Acts as a separate X client that injects pointer, button and key events, manages windows of its
 * own, and asks the server about windows, focus and the clipboard. The constructor opens one
 * connection and finds the root window; the other methods use both, so isConnected() must hold
 * before they are called. Input and root painting end with a round trip, so the server has handled
 * them on return. Queries wait for a reply and turn a missing one into an empty result or a none
 * value.
 */
#include "XProbe.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xtest.h>

namespace vistrel::testing {

namespace {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;
}  // namespace

XProbe::XProbe() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (!isConnected()) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XProbe::~XProbe() {
    // xcb_connect returns an object even when connecting fails, and it must be released too, so
    // the pointer is tested here and not isConnected().
    if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XProbe::atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.c_str()), nullptr)};
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XProbe::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                        std::int16_t(x), std::int16_t(y), 0);
    // The focus query is only a way to wait: X handles one client's requests in order, so this
    // reply shows that the fake event has been taken.
    Reply<xcb_get_input_focus_reply_t> sync{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
}

void XProbe::movePointer(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
void XProbe::pressButton(int button) { fake(XCB_BUTTON_PRESS, std::uint8_t(button)); }
void XProbe::releaseButton(int button) { fake(XCB_BUTTON_RELEASE, std::uint8_t(button)); }

void XProbe::tapKeysym(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map{xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)), nullptr)};
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    // The table holds keysyms_per_keycode entries for one keycode after another, so dividing the
    // index gives the key. With a lowest keycode of 8 and 7 entries per key, index 213 gives 8 +
    // 213 / 7 = 38. The first match wins, and a keysym that no key carries sends nothing.
    for (int i = 0; i < count * map->keysyms_per_keycode; ++i) {
        if (syms[i] != keysym) continue;
        const auto code = std::uint8_t(setup->min_keycode + i / map->keysyms_per_keycode);
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        return;
    }
}

std::optional<std::string> XProbe::stringProperty(xcb_window_t window, const std::string& property) {
    // The length counts 4-byte units, so at most 4096 bytes come back. A missing property has type
    // NONE, while one that exists but is empty gives an empty string, which hasProperty() still
    // counts as present.
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr)};
    if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       std::size_t(xcb_get_property_value_length(r.get())));
}

bool XProbe::hasProperty(xcb_window_t window, const std::string& property) {
    return stringProperty(window, property).has_value();
}

std::vector<xcb_window_t> XProbe::stackingOrder() {
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

std::optional<xcb_window_t> XProbe::topLevelOf(xcb_window_t window) {
    // Climbs one parent per query until the parent is root. The walk gives up after 16 levels, and
    // starting from root itself yields nothing.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
        if (!tree) return std::nullopt;
        if (tree->parent == root_) return window;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> XProbe::activeWindow() {
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr)};
    // One window id takes 4 bytes, and a missing property or one of another type has length 0. A
    // stored id of zero is returned as zero, not as absent.
    if (!r || xcb_get_property_value_length(r.get()) != 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
}

xcb_window_t XProbe::inputFocus() {
    Reply<xcb_get_input_focus_reply_t> r{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<std::string> XProbe::clipboardText(const std::function<void()>& pump) {
    const xcb_window_t requestor = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, requestor, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t target = atom("UTF8_STRING");
    const xcb_atom_t property = atom("VISTREL_TEST_CLIPBOARD");
    xcb_convert_selection(connection_, requestor, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    // Polling does not send buffered requests, so without this flush the conversion request could
    // stay in this process.
    xcb_flush(connection_);
    std::optional<std::string> text;
    // A round either takes one queued event or calls pump, so after 300 rounds without an answer
    // the text is absent.
    for (int round = 0; round < 300; ++round) {
        Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)};
        if (!event) {
            pump();
            continue;
        }
        // The top bit marks an event sent by another client, as selection answers are: 159 & 0x7f
        // gives 31, which is SelectionNotify.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        // An owner that cannot supply the target answers with property NONE, which leaves the text
        // absent.
        if (notify->property != XCB_ATOM_NONE) text = stringProperty(requestor, "VISTREL_TEST_CLIPBOARD");
        break;
    }
    xcb_destroy_window(connection_, requestor);
    xcb_flush(connection_);
    return text;
}

xcb_window_t XProbe::createPanel(int x, int y, int width, int height) {
    const xcb_window_t id = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits, lowest first: background pixel, then
    // override-redirect.
    const std::uint32_t values[] = {0x101828, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, id);
    Reply<xcb_get_input_focus_reply_t> sync{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return id;
}

void XProbe::destroyWindow(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

void XProbe::setRootBackground(std::uint32_t rgb) {
    xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL, &rgb);
    // A new background shows only once the window is cleared; a width and height of zero reach to
    // the far edges.
    xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
    Reply<xcb_get_input_focus_reply_t> sync{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
}

}  // namespace vistrel::testing
