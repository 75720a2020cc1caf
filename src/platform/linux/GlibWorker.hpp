#pragma once

#include <functional>
#include <string>
#include <thread>

// GLib's own types, named without its headers.
struct _GMainContext;
struct _GMainLoop;

namespace vistrel {

// A thread that runs a GLib main loop on a context of its own. Work posted
// with async runs there in the order posted, between the loop's own event
// sources (a D-Bus connection set up on this context, for one), so a library
// that wants one thread and an event loop gets both.
class GlibWorker {
public:
    using Task = std::function<void()>;

    explicit GlibWorker(std::string name);
    // Runs what was posted before, then stops the loop and joins the thread.
    ~GlibWorker();
    GlibWorker(const GlibWorker&) = delete;
    GlibWorker& operator=(const GlibWorker&) = delete;

    // Any thread.
    void async(Task task);
    // Any thread but the worker's own: waits until everything posted so far has run.
    void waitUntilIdle();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // The loop's context, for libraries that attach their sources to it.
    _GMainContext* context() const { return context_; }

private:
    _GMainContext* context_;
    _GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace vistrel
