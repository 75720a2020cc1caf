#include "x11/XShmSegment.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::unique_ptr<XShmSegment> XShmSegment::create(const XConnection& connection, std::size_t size,
                                                 std::string& error) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) {
        error = "the X server has no MIT-SHM extension";
        return nullptr;
    }
    const int shmid = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0) {
        error = "no shared memory segment could be made";
        return nullptr;
    }
    void* address = ::shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(shmid, IPC_RMID, nullptr);
        error = "the shared memory segment could not be attached";
        return nullptr;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    const std::uint8_t code = connection.check(xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(shmid), 0));
    // Marked for removal at once: the kernel frees it when both sides have
    // detached, even if this process dies.
    ::shmctl(shmid, IPC_RMID, nullptr);
    if (code != 0) {
        ::shmdt(address);
        error = "the X server could not attach shared memory (MIT-SHM error " + std::to_string(code) + ")";
        return nullptr;
    }
    return std::unique_ptr<XShmSegment>(new XShmSegment(c, segment, static_cast<std::uint8_t*>(address), size));
}

XShmSegment::~XShmSegment() {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    ::shmdt(data_);
}

}  // namespace vistrel::x11
