#pragma once

// Which account owns the other end of a TCP connection on this machine. The
// sign-in's callback address is readable by every account (it travels on
// the browser's command line), so a connection to it is answered only when
// the process that made it runs as the same user as this program.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

struct TcpEndpoint {
    // IPv4 addresses as IPv4-mapped IPv6 (::ffff:a.b.c.d).
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
};

// An endpoint from an IPv4 address (host order) or 16 IPv6 bytes.
TcpEndpoint ipv4_endpoint(std::uint32_t address, std::uint16_t port);
TcpEndpoint ipv6_endpoint(const std::array<std::uint8_t, 16>& address, std::uint16_t port);

struct SocketOwner {
    enum class Kind { Same, Other, Unknown } kind = Kind::Unknown;
    // Other: who ("uid 1001", "S-1-5-21-…"); Unknown: why it was not found.
    std::string detail;
};

// The owner of the socket at `peer` that is connected to our `local`
// endpoint, both on this machine. A socket that is no longer a live
// connection of a live process has no owner to tell (Unknown).
SocketOwner connection_owner(const TcpEndpoint& peer, const TcpEndpoint& local);

// The peer's socket in Linux's table of TCP sockets (/proc/net/tcp or
// /proc/net/tcp6): the row whose local address is `peer` and remote address
// `local`. Only a live one tells its owner: ESTABLISHED, with an inode (an
// orphaned socket, one that its process closed, is listed with uid 0 and
// inode 0, so another account's closed connection would pass for root's).
struct ProcTcpOwner {
    enum class State { Absent, NotLive, Live } state = State::Absent;
    unsigned uid = 0;  // Live only
};
ProcTcpOwner owner_in_proc_net_tcp(std::string_view table, const TcpEndpoint& peer, const TcpEndpoint& local);

}  // namespace ombrix
