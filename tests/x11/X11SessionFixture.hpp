#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "TestDisplay.hpp"
#include "ThreadMainQueue.hpp"
#include "XTestSession.hpp"
#include "platform/Platform.hpp"
#include "x11/X11Desktop.hpp"

namespace vistrel::testing {

// One X session per test suite, and per test a fresh backend on a real-thread
// main queue plus the test's own client of the display. A variant server
// also takes clients over TCP, or lacks the XTEST extension.
enum class ServerVariant { standard, acceptsNetworkClients, withoutXTest };
template <XTestSession::WindowManager Manager, ServerVariant variant = ServerVariant::standard>
class X11SessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.windowManager = Manager;
        options.acceptsNetworkClients = variant == ServerVariant::acceptsNetworkClients;
        if (variant == ServerVariant::withoutXTest) options.disabledExtensions = {"XTEST"};
        session_ = new XTestSession(options);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        display_ = std::make_unique<TestDisplay>(session_->display());
        ASSERT_TRUE(display_->isConnected());
        desktop_ = x11::X11Desktop::open(queue_, session_->display());
        ASSERT_TRUE(desktop_) << "the backend could not connect to " << session_->display();
    }

    const XTestSession& session() const { return *session_; }
    TestDisplay& display() { return *display_; }
    x11::X11Desktop& desktop() { return *desktop_; }
    ThreadMainQueue& queue() { return queue_; }

    // Waits, running main-queue work, until the condition holds.
    bool eventually(const std::function<bool()>& condition, double seconds = 5.0) {
        return queue_.runUntil(condition, seconds);
    }

    inline static XTestSession* session_ = nullptr;
    ThreadMainQueue queue_;
    std::unique_ptr<TestDisplay> display_;
    std::unique_ptr<x11::X11Desktop> desktop_;
};

}  // namespace vistrel::testing
