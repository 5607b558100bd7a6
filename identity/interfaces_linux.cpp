/*
 * Lists the machine's links and IPv4 addresses in two independent ways. The netlink way works in
 * attempts: a fresh socket, a request for links read to its end, then the same for addresses, each
 * answer matched to its request by sequence number. An attempt in which the kernel reports a
 * change is thrown away whole and repeated, so a half-changed list is not returned. The getifaddrs
 * way walks one linked list twice, first to learn each link's index, then to give the addresses
 * theirs.
 */
#include "identity/interfaces_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota::linux_interfaces {
namespace {

// Owns the descriptor for one attempt, so each early return in ReadOnce closes it. Copying is
// barred because two owners would close the same descriptor twice.
class Socket {
public:
    Socket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Changed means the answer came complete, but the kernel marked the list as altered meanwhile, so
// asking again makes sense. Failed means the answer cannot be used.
enum class Dump { Done, Changed, Failed };

// A request for every entry of type, for one address family.
template <typename Body>
bool Ask(int fd, std::uint16_t type, const Body& body, std::uint32_t seq, bool skipCounters) {
    // Zeroed as a whole, so unused fields go out as zero. The attribute must directly follow the
    // body: the two bodies used here take 16 and 8 bytes, multiples of 4, so no padding comes
    // between.
    struct {
        nlmsghdr header;
        Body body;
        rtattr mask;
        std::uint32_t maskValue;
    } request{};
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body = body;
    std::size_t length = NLMSG_LENGTH(sizeof(Body));
    if (skipCounters) {
        // Links without their traffic counters: the bulk of each answer.
        request.mask.rta_type = IFLA_EXT_MASK;
        request.mask.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
        request.maskValue = RTEXT_FILTER_SKIP_STATS;
        // A link request is 16 bytes of header, 16 of body, 4 of attribute header and 4 of value,
        // 40 in all. An address request ends after its body, at 24.
        length = offsetof(decltype(request), maskValue) + sizeof(std::uint32_t);
    }
    request.header.nlmsg_len = static_cast<std::uint32_t>(length);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, &request, length, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(length))
            return true;
        // A signal that interrupts the call before anything was sent is no failure: the same
        // request goes out again. A short send is one.
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
constexpr std::size_t Align(std::size_t n) {
    return (n + 3) & ~std::size_t{3}; // messages and their parts start at 4-byte steps
}

// One message of an answer: its header, and its bytes after the header.
struct Message {
    nlmsghdr header;
    std::string_view payload;
};

// Reads the answers to request seq, handing each message to each.
template <typename Each>
Dump Read(int fd, std::uint32_t seq, char* buffer, std::size_t size, Each each) {
    bool changed = false;
    for (;;) {
        // With MSG_TRUNC the whole length comes back, so a piece larger
        // than the buffer shows.
        const ssize_t got = ::recv(fd, buffer, size, MSG_TRUNC);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes count as failure too, because a dump ends with its own NLMSG_DONE message and
        // not with an empty read.
        if (got <= 0 || static_cast<std::size_t>(got) > size)
            return Dump::Failed;
        const auto end = static_cast<std::size_t>(got);
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= end;) {
            Message m{};
            std::memcpy(&m.header, buffer + at, sizeof m.header);
            const std::size_t length = m.header.nlmsg_len;
            // A length below the header size, zero for instance, could keep the loop in place; one
            // beyond the received bytes would let the payload view run out of the data.
            if (length < sizeof(nlmsghdr) || length > end - at)
                return Dump::Failed;
            // The view points into buffer, which the next recv overwrites, so each has to copy
            // whatever it wants to keep.
            m.payload = std::string_view(buffer + at + Align(sizeof(nlmsghdr)),
                                         length - std::min(length, Align(sizeof(nlmsghdr))));
            at += Align(length);
            // Another request's message is dropped before its flags or type can affect this
            // result.
            if (m.header.nlmsg_seq != seq)
                continue;
            // Reading goes on to NLMSG_DONE even after a change, so that nothing of this answer is
            // left in the socket ahead of the next one.
            if (m.header.nlmsg_flags & NLM_F_DUMP_INTR)
                changed = true;
            if (m.header.nlmsg_type == NLMSG_DONE)
                return changed ? Dump::Changed : Dump::Done;
            if (m.header.nlmsg_type == NLMSG_ERROR)
                return Dump::Failed;
            each(m);
        }
    }
}

// The body of a message (a struct of type Body) and then its attributes.
template <typename Body> std::optional<Body> BodyOf(const Message& m) {
    if (m.payload.size() < sizeof(Body))
        return std::nullopt;
    Body body;
    // Copied, not cast: the buffer holds plain chars, and reading them through a struct pointer
    // would break the aliasing rules.
    std::memcpy(&body, m.payload.data(), sizeof body);
    return body;
}

// Calls f with the type and data of each attribute and stops quietly at the first one with an
// impossible length. With rta_len 10, f gets 6 bytes of data and the next attribute starts 12
// bytes on. The last attribute may lack its padding, hence the min when stepping.
template <typename Body, typename F> void ForEachAttribute(const Message& m, F f) {
    std::string_view rest = m.payload.substr(std::min(m.payload.size(), Align(sizeof(Body))));
    while (rest.size() >= sizeof(rtattr)) {
        rtattr a{};
        std::memcpy(&a, rest.data(), sizeof a);
        if (a.rta_len < sizeof(rtattr) || a.rta_len > rest.size())
            return;
        f(a.rta_type, rest.substr(Align(sizeof(rtattr)), a.rta_len - Align(sizeof(rtattr))));
        rest.remove_prefix(std::min(rest.size(), Align(a.rta_len)));
    }
}

// Makes one attempt. It writes changed only when both dumps came to their end, so the caller must
// look at the result before the flag.
std::optional<Snapshot> ReadOnce(char* buffer, std::size_t size, bool& changed) {
    Socket socket;
    if (socket.get() < 0)
        return std::nullopt;
    Snapshot out;
    ifinfomsg links{};
    links.ifi_family = AF_UNSPEC;
    if (!Ask(socket.get(), RTM_GETLINK, links, 1, true))
        return std::nullopt;
    const Dump linkDump = Read(socket.get(), 1, buffer, size, [&](const Message& m) {
        const std::optional<ifinfomsg> info = BodyOf<ifinfomsg>(m);
        if (m.header.nlmsg_type != RTM_NEWLINK || !info)
            return;
        Link link;
        link.index = static_cast<unsigned>(info->ifi_index);
        link.flags = info->ifi_flags;
        ForEachAttribute<ifinfomsg>(m, [&](unsigned type, std::string_view data) {
            if (type == IFLA_ADDRESS && data.size() == 6) {
                MacBytes mac{};
                std::memcpy(mac.data(), data.data(), 6);
                link.hardware = mac;
            }
        });
        out.links.push_back(link);
    });
    if (linkDump == Dump::Failed)
        return std::nullopt;
    ifaddrmsg addresses{};
    addresses.ifa_family = AF_INET;
    if (!Ask(socket.get(), RTM_GETADDR, addresses, 2, false))
        return std::nullopt;
    const Dump addressDump = Read(socket.get(), 2, buffer, size, [&](const Message& m) {
        const std::optional<ifaddrmsg> info = BodyOf<ifaddrmsg>(m);
        // The request already asks for AF_INET; testing again makes sure that the four bytes
        // copied below are an IPv4 address.
        if (m.header.nlmsg_type != RTM_NEWADDR || !info || info->ifa_family != AF_INET)
            return;
        // The interface's own address (IFA_LOCAL); IFA_ADDRESS is the
        // peer's on a point-to-point link, and the same on others.
        std::optional<std::string_view> local, address;
        ForEachAttribute<ifaddrmsg>(m, [&](unsigned type, std::string_view data) {
            // Guards the four-byte copy below. A label of four bytes passes this test too, but
            // then matches neither type.
            if (data.size() != 4)
                return;
            if (type == IFA_LOCAL)
                local = data;
            else if (type == IFA_ADDRESS)
                address = data;
        });
        const std::optional<std::string_view> chosen = local ? local : address;
        if (!chosen)
            return;
        Address a;
        a.index = info->ifa_index;
        std::memcpy(a.address.data(), chosen->data(), 4);
        out.addresses.push_back(a);
    });
    if (addressDump == Dump::Failed)
        return std::nullopt;
    changed = linkDump == Dump::Changed || addressDump == Dump::Changed;
    return out;
}

} // namespace

// Makes up to three attempts with one shared buffer. A failed attempt returns at once, since only
// a changed list is worth asking for again; three changed lists in a row give nothing.
std::optional<Snapshot> FromRoutingSocket() {
    constexpr std::size_t kBuffer = 32768; // the most the kernel puts in one piece
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool changed = false;
        std::optional<Snapshot> snapshot = ReadOnce(buffer.get(), kBuffer, changed);
        if (!snapshot || !changed)
            return snapshot;
    }
    return std::nullopt;
}

std::optional<Snapshot> FromGetifaddrs() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    Snapshot out;
    // Address entries name their interface; links give each name its index.
    std::vector<std::pair<std::string_view, unsigned>> indexes;
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // An entry may have no address at all, so the pointer is tested before the family is read.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
        Link link;
        link.index = static_cast<unsigned>(ll->sll_ifindex);
        link.flags = ifa->ifa_flags;
        if (ll->sll_halen == 6) {
            MacBytes mac{};
            std::memcpy(mac.data(), ll->sll_addr, 6);
            link.hardware = mac;
        }
        out.links.push_back(link);
        if (ifa->ifa_name)
            indexes.emplace_back(ifa->ifa_name, link.index);
    }
    // A second walk, so an address finds its link wherever the two stand in the list. The names in
    // indexes point into that list, which therefore has to live until this loop ends.
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !ifa->ifa_name)
            continue;
        // An address with a label of its own ("eth0:1") is named by it:
        // the interface is the part before the colon.
        std::string_view name = ifa->ifa_name;
        Address a;
        // The full name is tried first, then the part before the colon: "eth0:1" finds nothing, is
        // cut to "eth0" and matches in the second pass. Without a colon the name stays whole. An
        // address that matches no link is still listed, with index 0.
        for (int pass = 0; pass < 2 && a.index == 0; ++pass) {
            for (const auto& [link, index] : indexes)
                if (link == name)
                    a.index = index;
            name = name.substr(0, name.find(':'));
        }
        std::memcpy(a.address.data(),
                    &reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr, 4);
        out.addresses.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace rimbota::linux_interfaces
