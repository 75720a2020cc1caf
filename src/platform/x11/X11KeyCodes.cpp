/*
 * Translates between X keysyms and virtual key codes by scanning one constant table in either
 * direction. Incoming keysyms are first folded to the form the table holds, with letters in lower
 * case and alternative Alt keysyms mapped to the plain ones, while the way back returns the
 * table's keysym unchanged.
 */
#include "x11/X11KeyCodes.hpp"

#include <array>
#include <utility>

#include <X11/keysym.h>

namespace vistrel::x11::X11KeyCodes {

namespace {

// One pair serves both lookups, and each lookup stops at the first match. A keysym or code that
// appeared twice would hide the later row in that direction.
struct Row {
    std::uint32_t keysym;
    std::uint16_t virtualKey;
};

// Positions of the US ANSI layout. Right-hand modifiers have codes of their own.
constexpr std::array kTable{
    Row{XK_a, 0},   Row{XK_s, 1},   Row{XK_d, 2},   Row{XK_f, 3},   Row{XK_h, 4},   Row{XK_g, 5},
    Row{XK_z, 6},   Row{XK_x, 7},   Row{XK_c, 8},   Row{XK_v, 9},   Row{XK_b, 11},  Row{XK_q, 12},
    Row{XK_w, 13},  Row{XK_e, 14},  Row{XK_r, 15},  Row{XK_y, 16},  Row{XK_t, 17},  Row{XK_1, 18},
    Row{XK_2, 19},  Row{XK_3, 20},  Row{XK_4, 21},  Row{XK_6, 22},  Row{XK_5, 23},  Row{XK_equal, 24},
    Row{XK_9, 25},  Row{XK_7, 26},  Row{XK_minus, 27}, Row{XK_8, 28}, Row{XK_0, 29}, Row{XK_bracketright, 30},
    Row{XK_o, 31},  Row{XK_u, 32},  Row{XK_bracketleft, 33}, Row{XK_i, 34}, Row{XK_p, 35}, Row{XK_Return, 36},
    Row{XK_l, 37},  Row{XK_j, 38},  Row{XK_apostrophe, 39}, Row{XK_k, 40}, Row{XK_semicolon, 41},
    Row{XK_backslash, 42}, Row{XK_comma, 43}, Row{XK_slash, 44}, Row{XK_n, 45}, Row{XK_m, 46},
    Row{XK_period, 47}, Row{XK_Tab, 48}, Row{XK_space, 49}, Row{XK_grave, 50}, Row{XK_BackSpace, 51},
    Row{XK_Escape, 53}, Row{XK_Super_R, 54}, Row{XK_Super_L, 55}, Row{XK_Shift_L, 56}, Row{XK_Caps_Lock, 57},
    Row{XK_Alt_L, 58},  Row{XK_Control_L, 59}, Row{XK_Shift_R, 60}, Row{XK_Alt_R, 61}, Row{XK_Control_R, 62},
    Row{XK_F5, 96}, Row{XK_F6, 97}, Row{XK_F7, 98}, Row{XK_F3, 99}, Row{XK_F8, 100}, Row{XK_F9, 101},
    Row{XK_F11, 103}, Row{XK_F10, 109}, Row{XK_F12, 111}, Row{XK_Home, 115}, Row{XK_Prior, 116},
    Row{XK_Delete, 117}, Row{XK_F4, 118}, Row{XK_End, 119}, Row{XK_F2, 120}, Row{XK_Next, 121},
    Row{XK_F1, 122}, Row{XK_Left, 123}, Row{XK_Right, 124}, Row{XK_Down, 125}, Row{XK_Up, 126},
};

}  // namespace

std::optional<std::uint16_t> virtualKeyOf(std::uint32_t keysym) {
    // The table holds lower-case letters only: XK_A (0x41) becomes XK_a (0x61) and yields code 0.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    // Level-three Alt often arrives as Meta or ISO_Level3_Shift; treat them as Option.
    if (keysym == XK_Meta_L) keysym = XK_Alt_L;
    // The folding works one way. ISO_Level3_Shift gives 61, but keysymOf(61) gives XK_Alt_R.
    if (keysym == XK_Meta_R || keysym == XK_ISO_Level3_Shift) keysym = XK_Alt_R;
    for (const Row& row : kTable) {
        if (row.keysym == keysym) return row.virtualKey;
    }
    // Absence needs an empty optional, because 0 is a valid code, that of the A key.
    return std::nullopt;
}

// Codes in the table's gaps, such as 10 and 52, give an empty result, which callers must handle.
std::optional<std::uint32_t> keysymOf(std::uint16_t virtualKey) {
    for (const Row& row : kTable) {
        if (row.virtualKey == virtualKey) return row.keysym;
    }
    return std::nullopt;
}

}  // namespace vistrel::x11::X11KeyCodes
