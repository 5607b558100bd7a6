/* The floor of the TV simulator's work per message: accept, read the
   connection to its end, print one line (flushed), write the bytes of
   ANSWER_FILE when given, close; COUNT times, then exit. Prints "listening
   on 127.0.0.1:PORT" on standard error first, as rimbota-tvsim does.
     sim_floor COUNT [ANSWER_FILE] */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const int count = atoi(argv[1]);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, (struct sockaddr*)&a, sizeof a) != 0 || listen(listener, 4096) != 0 ||
        getsockname(listener, (struct sockaddr*)&a, &len) != 0)
        return 1;
    fprintf(stderr, "listening on 127.0.0.1:%d\n", ntohs(a.sin_port));
    char answer[4096];
    ssize_t answerSize = 0;
    if (argc > 2) {
        const int file = open(argv[2], O_RDONLY);
        if (file < 0 || (answerSize = read(file, answer, sizeof answer)) < 0)
            return 1;
        close(file);
    }
    char buf[16384];
    for (int i = 0; i < count; ++i) {
        struct sockaddr_in peer;
        socklen_t plen = sizeof peer;
        int fd = accept(listener, (struct sockaddr*)&peer, &plen);
        if (fd < 0)
            return 1;
        ssize_t total = 0;
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0)
            total += got;
        printf("{\"peer\":\"127.0.0.1:%d\",\"bytes\":%ld}\n", ntohs(peer.sin_port), (long)total);
        fflush(stdout);
        if (answerSize > 0 && write(fd, answer, (size_t)answerSize) < 0)
            return 1;
        close(fd);
    }
    return 0;
}
