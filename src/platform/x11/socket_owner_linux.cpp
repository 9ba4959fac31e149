#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/socket_owner.h"

namespace ombrix {

// The kernel lists every TCP socket of this network namespace, with the
// uid that owns it, in /proc/net/tcp and /proc/net/tcp6; the peer's socket
// is the one whose local address is the peer's and whose remote address
// is ours.
SocketOwner connection_owner(const TcpEndpoint& peer, const TcpEndpoint& local) {
    bool read_any = false;
    bool closing = false;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        read_any = true;
        const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const ProcTcpOwner owner = owner_in_proc_net_tcp(table, peer, local);
        if (owner.state == ProcTcpOwner::State::Live) {
            if (owner.uid == ::geteuid()) return {SocketOwner::Kind::Same, {}};
            return {SocketOwner::Kind::Other, "uid " + std::to_string(owner.uid)};
        }
        closing = closing || owner.state == ProcTcpOwner::State::NotLive;
    }
    if (closing) return {SocketOwner::Kind::Unknown, "the connection is no longer live (closed or orphaned)"};
    return {SocketOwner::Kind::Unknown,
            read_any ? "the connection is not in /proc/net/tcp" : "/proc/net/tcp cannot be read"};
}

}  // namespace ombrix
