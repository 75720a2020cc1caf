#pragma once

#include <cstdint>
#include <optional>

namespace vistrel::qt {

// Qt's key values in Vistrel's key codes (Escape 53, Space 49, the arrows
// 123 to 126 ...), for the few keys Vistrel's windows react to.
class QtKeyCodes {
public:
    // Absent for a key Vistrel has no code for; such keys get Qt's default handling.
    static std::optional<std::uint16_t> fromQtKey(int qtKey);
};

}  // namespace vistrel::qt
