#include "app/instance_channel.h"

#include "settings/private_folder_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A Unix-domain socket in a folder of this user's alone: $XDG_RUNTIME_DIR, or
// rimbota-UID in the temporary folder, made mode 0700. A connection is the
// request to show: the one asking connects and closes. Both sides check the
// other's user; anything at the place that is not this user's is left alone.

namespace rimbota {
namespace {

// The user at the other end of a connected socket; nothing when unknown.
std::optional<uid_t> PeerUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return std::nullopt;
    return cred.uid;
}

class LinuxInstanceChannel final : public InstanceChannel {
public:
    ~LinuxInstanceChannel() override {
        if (m_listener >= 0) {
            ::close(m_listener);
            ::unlink(m_path.c_str());
        }
    }

    InstanceAnswer AskToShow(const std::string& name, std::string& why) override {
        m_trusted = false;
        const std::optional<std::string> folder = PrivateFolder(why);
        if (!folder)
            return InstanceAnswer::NotOurs;
        const std::string path = *folder + "/" + name;
        sockaddr_un address{};
        if (!AddressOf(path, address))
            return InstanceAnswer::NoneThere; // Listen fails alike: running alone
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            m_trusted = true;
            return InstanceAnswer::NoneThere;
        }
        if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) {
            why = path + (S_ISLNK(st.st_mode) ? " is a symbolic link"
                                              : " belongs to user " + std::to_string(st.st_uid));
            return InstanceAnswer::NotOurs;
        }
        m_trusted = true;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return InstanceAnswer::NoneThere;
        int r;
        do {
            r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (r != 0 && errno == EINTR);
        const std::optional<uid_t> peer = r == 0 ? PeerUser(fd) : std::nullopt;
        ::close(fd);
        if (r != 0)
            return InstanceAnswer::NoneThere; // a crashed one's: taken over by Listen
        if (peer != ::geteuid()) {
            m_trusted = false;
            why = path + " is answered by another user's program";
            return InstanceAnswer::NotOurs;
        }
        return InstanceAnswer::Shown;
    }

    int Listen(const std::string& name) override {
        std::string why;
        const std::optional<std::string> folder = PrivateFolder(why);
        sockaddr_un address{};
        if (m_listener >= 0 || !m_trusted || !folder || !AddressOf(*folder + "/" + name, address))
            return -1;
        const std::string path = *folder + "/" + name;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // Nobody answered there, and it is ours: what is left is a crashed one's.
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        m_path = path;
        m_listener = fd;
        return fd;
    }

    bool TakeRequests() override {
        bool asked = false;
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return asked; // none left waiting
            asked = asked || PeerUser(peer) == ::geteuid();
            ::close(peer);
        }
    }

private:
    // The socket's address for path; false when the path does not fit.
    static bool AddressOf(const std::string& path, sockaddr_un& address) {
        address = {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    int m_listener = -1;
    std::string m_path;
    bool m_trusted = false; // the last look found nothing foreign at the place
};

} // namespace

std::unique_ptr<InstanceChannel> CreateSystemInstanceChannel() {
    return std::make_unique<LinuxInstanceChannel>();
}

} // namespace rimbota
