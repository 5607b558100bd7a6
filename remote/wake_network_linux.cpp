/*
 * Finds the broadcast address of each usable IPv4 interface on Linux and sends single UDP
 * datagrams to such addresses. The two methods share no state: a target from BroadcastTargets
 * carries all that SendBroadcast needs, and every send opens and closes its own socket. Addresses
 * are held in host byte order and converted at the socket structures.
 */
#include "remote/wake_network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota {
namespace {

// sa must be an IPv4 address; callers check sa_family first.
std::uint32_t HostOrder(const sockaddr* sa) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

sockaddr_in At(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

class LinuxWakeNetwork final : public WakeNetwork {
public:
    std::vector<BroadcastTarget> BroadcastTargets() override {
        std::vector<BroadcastTarget> out;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return out;
        for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
            // getifaddrs also lists interfaces without an address, where ifa_addr is null.
            if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET)
                continue;
            const unsigned flags = ifa->ifa_flags;
            if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK) ||
                !ifa->ifa_netmask || ifa->ifa_netmask->sa_family != AF_INET)
                continue;
            // From the address and its mask: an address given without its
            // broadcast address has none in the list.
            const std::uint32_t address = HostOrder(ifa->ifa_addr);
            const std::uint32_t mask = HostOrder(ifa->ifa_netmask);
            if (mask == 0xFFFFFFFFu || mask == 0xFFFFFFFEu)
                continue; // a point-to-point link: no broadcast
            out.push_back({address, address | ~mask});
        }
        ::freeifaddrs(list);
        return out;
    }

    std::string SendBroadcast(const BroadcastTarget& to, std::uint16_t port,
                              std::string_view datagram) override {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::strerror(errno);
        const int on = 1;
        // Port 0 lets the system choose the source port.
        const sockaddr_in local = At(to.interfaceAddress, 0);
        const sockaddr_in remote = At(to.broadcast, port);
        std::string why;
        // Without SO_BROADCAST Linux refuses to send to a broadcast address. The bind makes the
        // interface's address the source. The chain stops at the first failure, so errno belongs
        // to that call, and it is read before close can change it.
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&remote),
                     sizeof remote) != static_cast<ssize_t>(datagram.size()))
            why = std::strerror(errno);
        ::close(fd);
        return why;
    }
};

} // namespace

std::unique_ptr<WakeNetwork> CreateSystemWakeNetwork() {
    return std::make_unique<LinuxWakeNetwork>();
}

} // namespace rimbota
