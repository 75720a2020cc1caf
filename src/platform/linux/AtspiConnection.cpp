#include "platform/linux/AtspiConnection.hpp"

#include <atspi/atspi.h>

#include <cstdio>

namespace vistrel {

AtspiConnection::AtspiConnection() {
    worker_.async([this] {
        // 0: connected now; 1: this process had already connected.
        const int status = atspi_init();
        ready_ = status == 0 || status == 1;
        if (!ready_) {
            std::printf("[Vistrel] The accessibility bus cannot be reached: labels under the pointer and focus "
                        "tracking are unavailable.\n");
            std::fflush(stdout);
            return;
        }
        // The bus's messages, events among them, are read by this worker's loop.
        atspi_set_main_context(worker_.context());
        atspi_set_timeout(callTimeoutMilliseconds, callTimeoutMilliseconds * 4);
    });
}

AtspiConnection::~AtspiConnection() {
    worker_.async([this] {
        if (ready_) atspi_exit();
        ready_ = false;
    });
    worker_.waitUntilIdle();
}

}  // namespace vistrel
