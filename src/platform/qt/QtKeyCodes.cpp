/*
 * Translates a Qt key number through one fixed table, giving nothing for a key outside it.
 */
#include "platform/qt/QtKeyCodes.hpp"

#include <Qt>

namespace vistrel::qt {

std::optional<std::uint16_t> QtKeyCodes::fromQtKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape: return 53;
        case Qt::Key_Space: return 49;
        case Qt::Key_Return: return 36;
        // Qt reports the keypad's Enter separately from Return, so the two keep different codes.
        case Qt::Key_Enter: return 76;
        case Qt::Key_Tab: return 48;
        case Qt::Key_Backspace: return 51;
        case Qt::Key_Left: return 123;
        case Qt::Key_Right: return 124;
        case Qt::Key_Down: return 125;
        case Qt::Key_Up: return 126;
        default: return std::nullopt;
    }
}

}  // namespace vistrel::qt
