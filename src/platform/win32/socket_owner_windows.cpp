// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/socket_owner.h"

namespace ombrix {
namespace {

// The TCP table of one address family with each connection's process id.
template <typename Table>
std::vector<char> tcp_table(ULONG family) {
    std::vector<char> buffer(64 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD status = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
        if (status == NO_ERROR) return buffer;
        if (status != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.resize(size + 4096);
    }
    return {};
}

std::uint16_t port_of(DWORD network_order) {
    return ntohs(static_cast<u_short>(network_order));
}

// The process that owns the socket at `peer` connected to `local`, while
// the connection is established.
std::optional<DWORD> owning_process(const TcpEndpoint& peer, const TcpEndpoint& local) {
    const bool mapped =
        std::equal(peer.address.begin(), peer.address.begin() + 10, std::array<std::uint8_t, 10>{}.begin()) &&
        peer.address[10] == 0xFF && peer.address[11] == 0xFF;
    if (mapped) {
        const auto buffer = tcp_table<MIB_TCPTABLE_OWNER_PID>(AF_INET);
        if (buffer.empty()) return std::nullopt;
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const auto& row = table->table[i];
            const auto to_endpoint = [](DWORD address, DWORD port) {
                return ipv4_endpoint(ntohl(address), port_of(port));
            };
            const TcpEndpoint mine = to_endpoint(row.dwLocalAddr, row.dwLocalPort);
            const TcpEndpoint theirs = to_endpoint(row.dwRemoteAddr, row.dwRemotePort);
            if (row.dwState == MIB_TCP_STATE_ESTAB && mine.address == peer.address && mine.port == peer.port &&
                theirs.address == local.address && theirs.port == local.port)
                return row.dwOwningPid;
        }
        return std::nullopt;
    }
    const auto buffer = tcp_table<MIB_TCP6TABLE_OWNER_PID>(AF_INET6);
    if (buffer.empty()) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        std::array<std::uint8_t, 16> mine{}, theirs{};
        std::copy(row.ucLocalAddr, row.ucLocalAddr + 16, mine.begin());
        std::copy(row.ucRemoteAddr, row.ucRemoteAddr + 16, theirs.begin());
        if (row.dwState == MIB_TCP_STATE_ESTAB && mine == peer.address && port_of(row.dwLocalPort) == peer.port &&
            theirs == local.address && port_of(row.dwRemotePort) == local.port)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

// The user SID of a process's token, as text ("S-1-5-21-…"); empty when it
// cannot be read.
std::string user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    std::string text;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPSTR sid = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

}  // namespace

SocketOwner connection_owner(const TcpEndpoint& peer, const TcpEndpoint& local) {
    const auto pid = owning_process(peer, local);
    if (!pid) return {SocketOwner::Kind::Unknown, "the connection is not in the TCP table"};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid);
    // Another account's process usually cannot be opened at all.
    if (!process)
        return {SocketOwner::Kind::Unknown,
                "process " + std::to_string(*pid) + " cannot be opened (error " + std::to_string(GetLastError()) + ")"};
    // A process that has ended may still be named by its sockets for a
    // while; its number may already be another program's.
    DWORD exit_code = 0;
    const bool alive = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    const std::string theirs = alive ? user_of(process) : std::string();
    CloseHandle(process);
    if (!alive) return {SocketOwner::Kind::Unknown, "process " + std::to_string(*pid) + " has ended"};
    const std::string ours = user_of(GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return {SocketOwner::Kind::Unknown, "the account of process " + std::to_string(*pid) + " cannot be read"};
    if (theirs == ours) return {SocketOwner::Kind::Same, {}};
    return {SocketOwner::Kind::Other, theirs};
}

}  // namespace ombrix
