/*
 * Sets up memory that both this process and the X server have mapped. create checks the
 * preconditions, then tries a memory file and falls back to System V memory. Both routes follow
 * the same order: make the memory, map it here, have the server attach it, and wait for its
 * answer. An XShmSegment therefore exists only once both sides are attached, and its destructor
 * undoes both.
 */
#include "x11/XShmSegment.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

// Whether the server takes a memory file's descriptor (MIT-SHM 1.2).
bool serverTakesDescriptors(xcb_connection_t* c) {
    auto version = fetchReply(c, xcb_shm_query_version_reply, xcb_shm_query_version(c));
    if (!version) return false;
    // 1.2 and 2.0 pass, 1.1 does not.
    return version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
}

}  // namespace

Result<std::unique_ptr<XShmSegment>> XShmSegment::create(const XConnection& connection, std::size_t size) {
    xcb_connection_t* c = connection.get();
    // This must come before any MIT-SHM request, since XCB shuts down the connection when a
    // request uses an extension the server lacks. The reply belongs to XCB and is not freed here.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) {
        return Failure{"the X server has no MIT-SHM extension"};
    }
    if (size == 0) {
        return Failure{"an empty shared memory segment was asked for"};
    }
    if (serverTakesDescriptors(c)) {
        // Where the file cannot be shared, System V memory may still be.
        if (auto segment = createFromMemoryFile(connection, size)) return segment;
    }
    return createSystemV(connection, size);
}

Result<std::unique_ptr<XShmSegment>> XShmSegment::createFromMemoryFile(const XConnection& connection,
                                                                      std::size_t size) {
    xcb_connection_t* c = connection.get();
    const int fd = ::memfd_create("vistrel-shm", MFD_CLOEXEC);
    if (fd < 0) {
        return Failure{"no shared memory file could be made"};
    }
    void* address = MAP_FAILED;
    // A new memory file is empty. It must get its size before use, because touching a mapped page
    // past the file's end raises SIGBUS.
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
        address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (address == MAP_FAILED) {
        ::close(fd);
        return Failure{"the shared memory file could not be mapped"};
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The descriptor goes to the server; XCB closes our copy once sent.
    const std::uint8_t code = connection.check(xcb_shm_attach_fd_checked(c, segment, fd, 0));
    if (code != 0) {
        ::munmap(address, size);
        return Failure{"the X server could not map the shared memory file (MIT-SHM error " + std::to_string(code) +
                       ")"};
    }
    return std::unique_ptr<XShmSegment>(
        new XShmSegment(c, segment, static_cast<std::uint8_t*>(address), size, Backing::memoryFile));
}

Result<std::unique_ptr<XShmSegment>> XShmSegment::createSystemV(const XConnection& connection, std::size_t size) {
    xcb_connection_t* c = connection.get();
    const int shmid = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0) {
        return Failure{"no shared memory segment could be made"};
    }
    void* address = ::shmat(shmid, nullptr, 0);
    // shmat reports failure as -1, not as null.
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(shmid, IPC_RMID, nullptr);
        return Failure{"the shared memory segment could not be attached"};
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // check waits for the server, so the removal mark below comes after its attach. The mark is
    // set whether or not that succeeded, which leaves only the detach to the failure path.
    const std::uint8_t code = connection.check(xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(shmid), 0));
    // Marked for removal at once: the kernel frees it when both sides have
    // detached, even if this process dies.
    ::shmctl(shmid, IPC_RMID, nullptr);
    if (code != 0) {
        ::shmdt(address);
        return Failure{"the X server could not attach shared memory (MIT-SHM error " + std::to_string(code) +
                       ")"};
    }
    return std::unique_ptr<XShmSegment>(
        new XShmSegment(c, segment, static_cast<std::uint8_t*>(address), size, Backing::systemV));
}

// The connection must still be open here. The flush sends the detach now; left in the buffer, it
// would keep the server's hold on the memory until some later request. Unmapping need not wait for
// the server, which has its own mapping.
XShmSegment::~XShmSegment() {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    if (backing_ == Backing::memoryFile) {
        ::munmap(data_, size_);
    } else {
        ::shmdt(data_);
    }
}

}  // namespace vistrel::x11
