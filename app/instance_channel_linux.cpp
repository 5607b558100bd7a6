#include "app/instance_channel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A Unix-domain socket in the temporary folder, open to this user only. A
// connection is the request to show: the one asking connects and closes.

namespace rimbota {
namespace {

// The socket's address for name; false when the path does not fit.
bool AddressOf(const std::string& name, sockaddr_un& address, std::string& path) {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

class LinuxInstanceChannel final : public InstanceChannel {
public:
    ~LinuxInstanceChannel() override {
        if (m_listener >= 0) {
            ::close(m_listener);
            ::unlink(m_path.c_str());
        }
    }

    bool AskToShow(const std::string& name) override {
        sockaddr_un address{};
        std::string path;
        if (!AddressOf(name, address, path))
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        int r;
        do {
            r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (r != 0 && errno == EINTR);
        ::close(fd);
        return r == 0;
    }

    int Listen(const std::string& name) override {
        sockaddr_un address{};
        if (m_listener >= 0 || !AddressOf(name, address, m_path))
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // Nobody answered there: what is left is a crashed one's.
        ::unlink(m_path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(m_path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        m_listener = fd;
        return fd;
    }

    bool TakeRequests() override {
        bool asked = false;
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return asked; // none left waiting
            ::close(peer);
            asked = true;
        }
    }

private:
    int m_listener = -1;
    std::string m_path;
};

} // namespace

std::unique_ptr<InstanceChannel> CreateSystemInstanceChannel() {
    return std::make_unique<LinuxInstanceChannel>();
}

} // namespace rimbota
