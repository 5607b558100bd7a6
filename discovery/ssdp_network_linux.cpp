/*
 * Sends and receives SSDP datagrams over Linux UDP sockets and fetches device descriptions with
 * libcurl. An address from SearchInterfaces goes to Open, whose descriptor then serves the sends
 * and Receive until it is given to Close. The object keeps no list of descriptors, so closing each
 * one is up to the caller. The sender address that Receive reports is what Fetch needs as from, to
 * hold a description's URL to that same host.
 */
#include "discovery/ssdp_network.h"

#include "discovery/description.h"
#include "discovery/ssdp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota::ssdp {
namespace {

// Both sides are in network order, so a plain copy puts the first dotted part in byte 0 on any
// machine: 192 for 192.0.2.7.
Ipv4Bytes BytesOf(const in_addr& a) {
    Ipv4Bytes b{};
    std::memcpy(b.data(), &a.s_addr, 4);
    return b;
}

in_addr AddrOf(const Ipv4Bytes& b) {
    in_addr a{};
    std::memcpy(&a.s_addr, b.data(), 4);
    return a;
}

// libcurl may call this many times for one body. Returning anything but n makes the transfer fail,
// so Fetch gives nothing rather than a cut-off description.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kMaxDescription)
        return 0; // too large: the transfer stops
    body->append(data, n);
    return n;
}

// The host part of an http:// URL, as libcurl reads it.
std::optional<std::string> HostOf(const std::string& url) {
    // Fetch opens the URL with this same library, so the host compared there is read by the same
    // rules as the host connected to.
    CURLU* u = curl_url();
    if (!u)
        return std::nullopt;
    std::optional<std::string> host;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
        // Copied first, because text is libcurl's allocation and goes back through curl_free.
        host = text;
        curl_free(text);
    }
    curl_url_cleanup(u);
    return host;
}

class LinuxSsdpNetwork final : public SsdpNetwork {
public:
    // libcurl counts these calls, so each constructor needs its matching cleanup in the
    // destructor.
    LinuxSsdpNetwork() { curl_global_init(CURL_GLOBAL_NOTHING); }
    ~LinuxSsdpNetwork() override { curl_global_cleanup(); }

    std::vector<Ipv4Bytes> SearchInterfaces() override {
        std::vector<Ipv4Bytes> out;
        ifaddrs* list = nullptr;
        // A failure looks the same to the caller as a machine with no fitting interface: an empty
        // list.
        if (::getifaddrs(&list) != 0)
            return out;
        for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
            // An entry without an address has a null ifa_addr, so that is tested before the
            // family. An interface with two IPv4 addresses is listed twice.
            if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET)
                continue;
            const unsigned flags = ifa->ifa_flags;
            if (!(flags & IFF_UP) || !(flags & IFF_MULTICAST) || (flags & IFF_LOOPBACK))
                continue;
            out.push_back(BytesOf(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr));
        }
        ::freeifaddrs(list);
        return out;
    }

    int Open(const Ipv4Bytes& interfaceAddress) override {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // The port stays 0, so the kernel picks a free one, and answers come back to it.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = AddrOf(interfaceAddress);
        const in_addr itf = AddrOf(interfaceAddress);
        // Lets a multicast datagram cross one router at most.
        const unsigned char ttl = 2;
        // bind sets the source address, while IP_MULTICAST_IF sets the interface that group
        // datagrams leave by. If any step fails the descriptor is closed, so -1 leaves nothing to
        // clean up.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    bool SendToGroup(int socket, std::string_view datagram) override {
        in_addr group{};
        ::inet_pton(AF_INET, std::string(kGroup).c_str(), &group);
        return SendTo(socket, datagram, BytesOf(group));
    }

    bool SendTo(int socket, std::string_view datagram, const Ipv4Bytes& address) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        to.sin_addr = AddrOf(address);
        return ::sendto(socket, datagram.data(), datagram.size(), 0,
                        reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(datagram.size());
    }

    bool Receive(const std::vector<int>& sockets, std::chrono::milliseconds wait,
                 std::string& datagram, Ipv4Bytes& from) override {
        std::vector<pollfd> fds;
        for (int s : sockets)
            fds.push_back({s, POLLIN, 0});
        // Zero is a timeout and a negative result an error, an interrupting signal included, so
        // false can come before wait is over. wait must not be negative, since poll takes that as
        // no limit.
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (n <= 0)
            return false;
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN))
                continue;
            // The extra byte shows up oversized datagrams: one of 8193 bytes or more reads as 8193
            // and is skipped instead of being passed on cut short.
            char buffer[kMaxDatagram + 1];
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            // poll may report a datagram that the kernel then drops, for a bad checksum say;
            // without MSG_DONTWAIT the read would block past wait.
            const ssize_t got = ::recvfrom(p.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&peer), &len);
            if (got <= 0 || static_cast<std::size_t>(got) > kMaxDatagram)
                continue; // nothing, or larger than any answer
            // One datagram is taken per call. Others stay queued in their sockets for the next
            // call, and sockets earlier in the list are served first.
            datagram.assign(buffer, static_cast<std::size_t>(got));
            from = BytesOf(peer.sin_addr);
            return true;
        }
        return false;
    }

    void Close(int socket) override { ::close(socket); }

    std::optional<std::string> Fetch(const std::string& url, const Ipv4Bytes& from,
                                     std::chrono::milliseconds timeout) override {
        // Only from the address that answered: an answer may not send us
        // to another host.
        char dotted[INET_ADDRSTRLEN] = {};
        const in_addr a = AddrOf(from);
        ::inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        // The comparison is of text, so a URL with a host name is refused even if the name
        // resolves to this address.
        if (HostOf(url) != std::optional<std::string>(dotted))
            return std::nullopt;
        CURL* curl = curl_easy_init();
        if (!curl)
            return std::nullopt;
        std::string body;
        const long ms = static_cast<long>(timeout.count());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"); // straight to the TV, never a proxy
        // A redirect could lead to another host after the check above, so none is followed.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // libcurl reads 0 as no time limit here, so a timeout already used up becomes 1 ms.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms > 0 ? ms : 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms > 0 ? ms : 1L);
        // Turns a status of 400 or above into a failure, so an error page is not returned as a
        // description.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // Whatever part of the body had arrived is dropped with the failure.
        if (result != CURLE_OK)
            return std::nullopt;
        return body;
    }
};

} // namespace

std::unique_ptr<SsdpNetwork> CreateSystemSsdpNetwork() {
    return std::make_unique<LinuxSsdpNetwork>();
}

} // namespace rimbota::ssdp
