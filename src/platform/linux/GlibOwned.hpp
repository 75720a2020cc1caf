#pragma once

#include <glib-object.h>

#include <memory>

namespace vistrel {

// Owners for what GLib-based libraries (libatspi) hand out.

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// A GObject reference, released with the owner.
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// Memory from g_malloc (strings, small structs), freed with the owner.
template <typename T>
using GOwned = std::unique_ptr<T, GFree>;

// One GError slot per call: the error is read (only to know there was one)
// and freed when the call's result has been taken.
class CallError {
public:
    CallError() = default;
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() {
        if (raw_) g_error_free(raw_);
    }
    GError** slot() { return &raw_; }
    bool failed() const { return raw_ != nullptr; }

private:
    GError* raw_ = nullptr;
};

}  // namespace vistrel
