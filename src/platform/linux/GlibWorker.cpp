#include "platform/linux/GlibWorker.hpp"

#include <glib.h>
#include <pthread.h>

#include <future>
#include <memory>

namespace vistrel {

namespace {

gboolean runTask(gpointer data) {
    (*static_cast<GlibWorker::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<GlibWorker::Task*>(data); }

}  // namespace

GlibWorker::GlibWorker(std::string name)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this, name = std::move(name)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        // What is still attached (a connection's sources) is dispatched no more.
        g_main_context_pop_thread_default(context_);
    });
}

GlibWorker::~GlibWorker() {
    async([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void GlibWorker::async(Task task) {
    // An idle source, not g_main_context_invoke: that would run the task at
    // once when the caller happens to own the context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runTask, new Task(std::move(task)), deleteTask);
    g_source_attach(source, context_);
    g_source_unref(source);
}

void GlibWorker::waitUntilIdle() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    async([done] { done->set_value(); });
    ran.wait();
}

}  // namespace vistrel
