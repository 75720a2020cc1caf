/*
 * Creation makes a private segment, maps it here, then has the server attach it, undoing the
 * earlier steps when a later one fails. The connection is borrowed and must outlive the object,
 * whose destructor still sends on it.
 */
#include "x11/X11ShmSegment.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace vistrel::x11 {

std::unique_ptr<X11ShmSegment> X11ShmSegment::create(xcb_connection_t* connection, std::size_t bytes) {
    const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmid < 0) return nullptr;
    void* mapped = shmat(shmid, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    // The checked request waits for the server's answer, so the removal below cannot overtake the
    // attach.
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, id, static_cast<std::uint32_t>(shmid), 0));
    // Attached or refused, nobody else needs the id any more.
    shmctl(shmid, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(mapped);
        return nullptr;
    }
    return std::unique_ptr<X11ShmSegment>(
        new X11ShmSegment(connection, static_cast<std::uint8_t*>(mapped), bytes, id));
}

X11ShmSegment::~X11ShmSegment() {
    // The detach is only queued until the flush sends it.
    xcb_shm_detach(connection_, id_);
    xcb_flush(connection_);
    shmdt(data_);
}

}  // namespace vistrel::x11
