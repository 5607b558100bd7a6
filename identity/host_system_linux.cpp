#include "identity/host_system.h"

#include "identity/hosts_database.h"
#include "identity/index_order.h"
#include "identity/interfaces_linux.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace rimbota {
namespace {

std::array<std::uint8_t, 4> BytesOf(const in_addr& addr) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addr.s_addr, 4);
    return bytes;
}

class LinuxHostSystem final : public HostSystem {
public:
    bool HostName(std::string& name) override {
        char buffer[kMaxHostName + 1] = {};
        if (::gethostname(buffer, sizeof buffer) != 0)
            return false;
        buffer[kMaxHostName] = '\0';
        name = buffer;
        return true;
    }

    std::optional<std::array<std::uint8_t, 4>> ResolveIPv4(const std::string& name) override {
        return FirstIPv4Address(name);
    }

    std::vector<InterfaceAddress> UpInterfaceAddresses() override {
        const linux_interfaces::Snapshot& now = Interfaces();
        std::vector<std::pair<unsigned, InterfaceAddress>> found;
        for (const linux_interfaces::Address& address : now.addresses) {
            const unsigned flags = FlagsOf(now, address.index);
            if (!(flags & IFF_UP))
                continue;
            InterfaceAddress a;
            a.address = address.address;
            a.loopback = (flags & IFF_LOOPBACK) != 0 || a.address[0] == 127;
            found.emplace_back(address.index, a);
        }
        return InIndexOrder(std::move(found));
    }

    std::vector<AdapterAnswer> UpAdapterAnswers() override {
        std::vector<std::pair<unsigned, AdapterAnswer>> found;
        for (const linux_interfaces::Link& link : Interfaces().links)
            if (link.flags & IFF_UP)
                found.emplace_back(link.index, link.hardware);
        return InIndexOrder(std::move(found));
    }

private:
    static unsigned FlagsOf(const linux_interfaces::Snapshot& snapshot, unsigned index) {
        for (const linux_interfaces::Link& link : snapshot.links)
            if (link.index == index)
                return link.flags;
        return 0; // gone meanwhile: not up
    }

    // One look-up asks for the interfaces' addresses and their hardware
    // addresses one right after the other: both come from one reading of
    // the system's lists, taken afresh when the last one is more than a
    // moment old.
    const linux_interfaces::Snapshot& Interfaces() {
        const auto now = std::chrono::steady_clock::now();
        if (!m_snapshot || now - m_taken > std::chrono::seconds(1)) {
            std::optional<linux_interfaces::Snapshot> read = linux_interfaces::FromRoutingSocket();
            if (!read)
                read = linux_interfaces::FromGetifaddrs();
            m_snapshot = read ? std::move(*read) : linux_interfaces::Snapshot{};
            m_taken = now;
        }
        return *m_snapshot;
    }

    std::optional<linux_interfaces::Snapshot> m_snapshot;
    std::chrono::steady_clock::time_point m_taken;
};

// A small system file, read whole; nothing when it cannot be read or is
// larger than limit.
std::optional<std::string> ReadSmallFile(const char* path, std::size_t limit) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(4096, '\0');
    std::size_t size = 0;
    bool failed = false;
    for (;;) {
        const std::size_t want = text.size() - size;
        const ssize_t n = ::read(fd, text.data() + size, want);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
        // A read of a file that gives less than was asked for has reached
        // its end.
        if (static_cast<std::size_t>(n) < want)
            break;
        if (text.size() >= limit) {
            failed = true;
            break;
        }
        text.resize(std::min(limit, text.size() * 2));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    text.resize(size);
    return text;
}

// The answer of the hosts file when it alone answers name (see
// hosts_database.h): two small reads, where the resolver reads its own
// configuration files and asks for a name-service cache first.
std::optional<std::array<std::uint8_t, 4>> FromHostsFile(const std::string& name) {
    // A number is an address, not a name: the resolver reads it as such.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
        return std::nullopt;
    const std::optional<std::string> config = ReadSmallFile("/etc/nsswitch.conf", 1u << 16);
    if (!config || !HostsFileComesFirst(*config))
        return std::nullopt;
    // A larger hosts file (a block list, say) is left to the resolver.
    const std::optional<std::string> lines = ReadSmallFile("/etc/hosts", 1u << 20);
    if (!lines)
        return std::nullopt;
    return OnlyIPv4InHostsFile(*lines, name);
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> FirstIPv4Address(const std::string& name) {
    if (const std::optional<std::array<std::uint8_t, 4>> known = FromHostsFile(name))
        return known;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    std::optional<std::array<std::uint8_t, 4>> first;
    for (const addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            first = BytesOf(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr);
            break;
        }
    }
    ::freeaddrinfo(result);
    return first;
}

std::unique_ptr<HostSystem> CreateSystemHostSystem() {
    return std::make_unique<LinuxHostSystem>();
}

} // namespace rimbota
