#include "platform/socket_owner.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "utils/text.h"

namespace ombrix {

TcpEndpoint ipv4_endpoint(std::uint32_t address, std::uint16_t port) {
    TcpEndpoint endpoint;
    endpoint.address[10] = endpoint.address[11] = 0xFF;
    for (int i = 0; i < 4; ++i) endpoint.address[12 + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    endpoint.port = port;
    return endpoint;
}

TcpEndpoint ipv6_endpoint(const std::array<std::uint8_t, 16>& address, std::uint16_t port) {
    return {address, port};
}

namespace {

std::optional<std::uint32_t> hex_word(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6): the address is
// printed as 32-bit words in the kernel's (little-endian) byte order.
std::optional<TcpEndpoint> proc_endpoint(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view address = text.substr(0, colon);
    const auto port = hex_word(text.substr(colon + 1));
    if (!port || *port > 0xFFFF || (address.size() != 8 && address.size() != 32)) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t word = 0; word < address.size() / 8; ++word) {
        const auto value = hex_word(address.substr(word * 8, 8));
        if (!value) return std::nullopt;
        for (int i = 0; i < 4; ++i)
            bytes[word * 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*value >> (8 * i));
    }
    if (address.size() == 8) {
        const std::uint32_t host = static_cast<std::uint32_t>(bytes[0]) << 24 |
                                   static_cast<std::uint32_t>(bytes[1]) << 16 |
                                   static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
        return ipv4_endpoint(host, static_cast<std::uint16_t>(*port));
    }
    return ipv6_endpoint(bytes, static_cast<std::uint16_t>(*port));
}

bool same(const TcpEndpoint& a, const TcpEndpoint& b) {
    return a.address == b.address && a.port == b.port;
}

}  // namespace

ProcTcpOwner owner_in_proc_net_tcp(std::string_view table, const TcpEndpoint& peer, const TcpEndpoint& local) {
    constexpr std::uint32_t ESTABLISHED = 0x01;
    ProcTcpOwner found;
    bool header = true;
    for (const std::string_view line : split_lines(table)) {
        if (header) {  // "  sl  local_address rem_address   st ... uid  timeout inode ..."
            header = false;
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && line[at] == ' ') ++at;
            const std::size_t end = std::min(line.find(' ', at), line.size());
            if (end > at) fields.push_back(line.substr(at, end - at));
            at = end;
        }
        // sl, local_address, rem_address, st, tx:rx, tr:when, retrnsmt, uid,
        // timeout, inode
        if (fields.size() < 10) continue;
        const auto mine = proc_endpoint(fields[1]);
        const auto theirs = proc_endpoint(fields[2]);
        if (!mine || !theirs || !same(*mine, peer) || !same(*theirs, local)) continue;
        const auto number = [](std::string_view text) -> std::optional<unsigned long long> {
            unsigned long long value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return value;
        };
        const auto state = hex_word(fields[3]);
        const auto uid = number(fields[7]);
        const auto inode = number(fields[9]);
        if (!state || !uid || !inode || *uid > 0xFFFFFFFFull) continue;
        // The same endpoints may also stand in a row of an earlier,
        // closing connection: a live row decides.
        if (*state == ESTABLISHED && *inode != 0) return {ProcTcpOwner::State::Live, static_cast<unsigned>(*uid)};
        found.state = ProcTcpOwner::State::NotLive;
    }
    return found;
}

}  // namespace ombrix
