#pragma once

#include <string>

#include "platform/UniqueFd.hpp"

namespace vistrel {

// Creates a listening UNIX stream socket at a path in a shared directory
// (such as /tmp) so that nobody else can ever connect through the file:
//
// - The socket is bound inside a fresh private directory (mode 0700) next to
//   the final path, made 0600 there, and only then hard-linked to the final
//   path. Until the link exists no other user can reach the file, and from
//   then on its mode is already 0600. Nothing depends on the umask, which
//   is process-wide and would race with other threads creating files.
// - A file left at the path is removed only when it is a socket (a stale one
//   from an instance that died). A regular file, a directory or a symbolic
//   link there is left alone and the socket is not created. The link itself
//   never replaces anything, so a file that appears in between is safe too.
class UnixListeningSocket {
public:
    enum class Failure {
        none,
        pathTooLong,  // does not fit a socket address
        pathTaken,    // something other than a socket is at the path
        socketFailed, // socket, temporary directory, bind, listen or the final link failed
    };
    struct Result {
        UniqueFd fd;
        Failure failure = Failure::none;
    };

    static Result open(const std::string& path, int backlog);
};

}  // namespace vistrel
