#pragma once

#include <cstring>

namespace vistrel {

// Whether a space-separated extension list (EGL's, GLX's or GL's) names the
// extension as a whole word; a null list names nothing.
inline bool listsExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + length, name)) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace vistrel
