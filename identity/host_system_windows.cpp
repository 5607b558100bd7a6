/*
 * Answers the host lookups on Windows through Winsock and the adapter list. Both adapter lookups
 * take a fresh AdapterList, keep the adapters that are up, pair each result with an interface
 * index and let InIndexOrder arrange them. The name lookups check WinsockStarted first, because
 * Winsock calls fail before it is started.
 */
#include "identity/host_system.h"

#include "base/winsock_windows.h"
#include "identity/index_order.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iphlpapi.h>
#include <windows.h>

namespace rimbota {
namespace {

// s_addr is in network byte order, so copying its memory puts the first number of the address in
// bytes[0] whatever the processor's own order.
std::array<std::uint8_t, 4> BytesOf(const in_addr& addr) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addr.s_addr, 4);
    return bytes;
}

// GetAdaptersAddresses() as an owned list, grown until the adapters fit.
class AdapterList {
public:
    explicit AdapterList(ULONG family) {
        const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
        ULONG size = 16 * 1024;
        // The adapters can change between two calls, so a size just reported may already be too
        // small; the limit keeps this from going on forever.
        for (int attempt = 0; attempt < 4; ++attempt) {
            m_buffer.resize(size);
            // The call overwrites got with the size it needs, which becomes the next attempt's
            // size.
            ULONG got = size;
            const ULONG r = ::GetAdaptersAddresses(family, flags, nullptr, First(), &got);
            if (r == ERROR_SUCCESS)
                return;
            if (r != ERROR_BUFFER_OVERFLOW)
                break;
            size = got;
        }
        // Reached after another error or four overflows. The empty buffer makes begin() return
        // null, so a caller's loop sees no adapters.
        m_buffer.clear();
    }
    // The first record; the rest follow through Next. The records and what they point to lie in
    // m_buffer, so they may be used only while the list lives.
    const IP_ADAPTER_ADDRESSES* begin() const {
        return m_buffer.empty() ? nullptr
                                : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(m_buffer.data());
    }

private:
    IP_ADAPTER_ADDRESSES* First() {
        return reinterpret_cast<IP_ADAPTER_ADDRESSES*>(m_buffer.data());
    }
    // Aligned as the adapter records need.
    std::vector<std::max_align_t> m_buffer;
};

bool IsUp(const IP_ADAPTER_ADDRESSES* a) {
    return a->OperStatus == IfOperStatusUp;
}

class WindowsHostSystem final : public HostSystem {
public:
    bool HostName(std::string& name) override {
        char buffer[kMaxHostName + 1] = {};
        if (!WinsockStarted() || ::gethostname(buffer, sizeof buffer) != 0)
            return false;
        buffer[kMaxHostName] = '\0';
        name = buffer;
        return true;
    }

    std::optional<std::array<std::uint8_t, 4>> ResolveIPv4(const std::string& name) override {
        return FirstIPv4Address(name);
    }

    std::vector<InterfaceAddress> UpInterfaceAddresses() override {
        std::vector<std::pair<unsigned long, InterfaceAddress>> found;
        const AdapterList list(AF_INET);
        for (const IP_ADAPTER_ADDRESSES* a = list.begin(); a; a = a->Next) {
            if (!IsUp(a))
                continue;
            for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
                const sockaddr* sa = u->Address.lpSockaddr;
                if (!sa || sa->sa_family != AF_INET)
                    continue;
                InterfaceAddress ia;
                ia.address = BytesOf(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
                // The adapter's type or the address itself is enough: a 127 address on an ordinary
                // adapter is loopback too.
                ia.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || ia.address[0] == 127;
                found.emplace_back(a->IfIndex, ia);
            }
        }
        return InIndexOrder(std::move(found));
    }

    std::vector<AdapterAnswer> UpAdapterAnswers() override {
        std::vector<std::pair<unsigned long, AdapterAnswer>> found;
        // Both families are asked for, so that an adapter without IPv4 is listed as well.
        const AdapterList list(AF_UNSPEC);
        for (const IP_ADAPTER_ADDRESSES* a = list.begin(); a; a = a->Next) {
            if (!IsUp(a))
                continue;
            // Stays empty unless the address has six bytes. It is added all the same, and
            // ChooseAdapterId passes over it.
            AdapterAnswer answer;
            if (a->PhysicalAddressLength == 6) {
                MacBytes mac{};
                std::memcpy(mac.data(), a->PhysicalAddress, 6);
                answer = mac;
            }
            // An adapter with IPv6 alone has no IPv4 index: it sorts by its IPv6 one.
            found.emplace_back(a->IfIndex != 0 ? a->IfIndex : a->Ipv6IfIndex, answer);
        }
        return InIndexOrder(std::move(found));
    }
};

} // namespace

std::optional<std::array<std::uint8_t, 4>> FirstIPv4Address(const std::string& name) {
    if (!WinsockStarted())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    std::optional<std::array<std::uint8_t, 4>> first;
    for (const addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            // Copied out here because the address belongs to the list, which is freed before
            // returning.
            first = BytesOf(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr);
            break;
        }
    }
    ::freeaddrinfo(result);
    return first;
}

std::unique_ptr<HostSystem> CreateSystemHostSystem() {
    return std::make_unique<WindowsHostSystem>();
}

} // namespace rimbota
