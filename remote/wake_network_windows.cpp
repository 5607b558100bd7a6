/*
 * Finds the broadcast address of each usable IPv4 address on Windows and sends single UDP
 * datagrams to such addresses. The adapter list is read into one buffer that is grown until it
 * fits, then walked adapter by adapter. A target carries all that SendBroadcast needs, so the two
 * methods share no state. Addresses are in host byte order outside the socket structures.
 */
#include "remote/wake_network.h"

#include "base/system_text_windows.h"
#include "base/winsock_windows.h"

#include <cstddef>
#include <iphlpapi.h>
#include <windows.h>

namespace rimbota {
namespace {

class WindowsWakeNetwork final : public WakeNetwork {
public:
    std::vector<BroadcastTarget> BroadcastTargets() override {
        std::vector<BroadcastTarget> out;
        const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
        // Elements of max_align_t give the buffer the alignment the adapter structures need, which
        // a plain byte vector does not promise.
        std::vector<std::max_align_t> buffer;
        ULONG size = 16 * 1024;
        ULONG r = ERROR_BUFFER_OVERFLOW;
        // On overflow the call writes the size it needs into size, and the next round allocates
        // that. The list can grow between two calls, hence more than one retry, but four tries at
        // most.
        for (int attempt = 0; attempt < 4 && r == ERROR_BUFFER_OVERFLOW; ++attempt) {
            // The 1 makes up for the division rounding down, so the buffer is never smaller than
            // asked.
            buffer.resize(size / sizeof(std::max_align_t) + 1);
            size = ULONG(buffer.size() * sizeof(std::max_align_t));
            r = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                       reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                       &size);
        }
        if (r != ERROR_SUCCESS)
            return out;
        for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a;
             a = a->Next) {
            if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
                continue;
            // An adapter with several IPv4 addresses gives one target for each.
            for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
                const sockaddr* sa = u->Address.lpSockaddr;
                // Prefixes of 31 and 32 leave no broadcast address.
                if (!sa || sa->sa_family != AF_INET || u->OnLinkPrefixLength > 30)
                    continue;
                const std::uint32_t address =
                    ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
                const std::uint32_t host = u->OnLinkPrefixLength == 0
                                               ? 0xFFFFFFFFu
                                               : (1u << (32 - u->OnLinkPrefixLength)) - 1;
                out.push_back({address, address | host});
            }
        }
        return out;
    }

    std::string SendBroadcast(const BroadcastTarget& to, std::uint16_t port,
                              std::string_view datagram) override {
        // Socket calls fail until Winsock has been started in the process.
        if (!WinsockStarted())
            return "Winsock did not start";
        const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            return SystemErrorText(DWORD(::WSAGetLastError()));
        const BOOL on = TRUE;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(to.interfaceAddress);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_addr.s_addr = htonl(to.broadcast);
        remote.sin_port = htons(port);
        std::string why;
        // Broadcasting must be enabled before the send, and the bind makes the interface's address
        // the source. The first failure ends the chain, and its error is read before closesocket
        // can replace it.
        if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                         sizeof on) != 0 ||
            ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::sendto(s, datagram.data(), int(datagram.size()), 0,
                     reinterpret_cast<const sockaddr*>(&remote),
                     sizeof remote) != int(datagram.size()))
            why = SystemErrorText(DWORD(::WSAGetLastError()));
        ::closesocket(s);
        return why;
    }
};

} // namespace

std::unique_ptr<WakeNetwork> CreateSystemWakeNetwork() {
    return std::make_unique<WindowsWakeNetwork>();
}

} // namespace rimbota
