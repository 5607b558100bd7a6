/* The floor of one command as a whole program: connect to 127.0.0.1:PORT,
   send the bytes of MESSAGE-FILE, shut down, close.
     send_floor PORT MESSAGE-FILE [SETTINGS-FILE COUNT]
   With a settings file: COUNT commands, each reading the file twice and
   scanning it for the [Samsung_TV] RemoteHost and RemotePort lines first,
   as the remote does. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

static char file[1 << 20];

static size_t Slurp(const char* path) {
    int fd = open(path, O_RDONLY);
    size_t n = 0;
    ssize_t got;
    while (fd >= 0 && (got = read(fd, file + n, sizeof file - 1 - n)) > 0)
        n += (size_t)got;
    if (fd >= 0)
        close(fd);
    file[n] = 0;
    return n;
}

/* The value of key in [Samsung_TV], found with one scan; 0 when missing. */
static const char* Find(size_t n, const char* key) {
    int in = 0;
    size_t klen = strlen(key);
    for (char* p = file; p < file + n;) {
        char* end = memchr(p, '\n', (size_t)(file + n - p));
        if (!end)
            end = file + n;
        if (*p == '[')
            in = strncasecmp(p, "[Samsung_TV]", 12) == 0;
        else if (in && strncasecmp(p, key, klen) == 0 && p[klen] == '=')
            return p + klen + 1;
        p = end + 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    static char message[65536];
    int mfd = open(argv[2], O_RDONLY);
    ssize_t mlen = mfd >= 0 ? read(mfd, message, sizeof message) : -1;
    if (mlen <= 0)
        return 2;
    close(mfd);
    int count = argc > 4 ? atoi(argv[4]) : 1;
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[1]));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        if (argc > 3) {
            if (!Find(Slurp(argv[3]), "RemoteHost") || !Find(Slurp(argv[3]), "RemotePort"))
                return 3;
        }
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, (struct sockaddr*)&a, sizeof a) == 0)
            send(fd, message, (size_t)mlen, MSG_NOSIGNAL);
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    return 0;
}
