/* The least a program can do to send keys to a TV of 2016 and later over
 * TLS, with OpenSSL alone (or over plain WebSocket): connect, TLS handshake
 * (no verification), the WebSocket upgrade with the channel's path, the TV's
 * first message, COUNT masked text frames with the key, a close frame, and
 * the end.
 *   wss_floor PORT TARGET-FILE MESSAGE [COUNT [plain]]
 * Built with WS_FLOOR_PLAIN_ONLY, it is the plain floor alone and links no
 * OpenSSL (as a plain channel's module does not).
 * TARGET-FILE holds the channel's path and query: the token in it is never
 * put on a command line. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#ifndef WS_FLOOR_PLAIN_ONLY
#include <openssl/ssl.h>
#else
typedef struct ssl_st SSL; /* never made */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int plain_fd = -1; /* over plain WebSocket: the socket, and no TLS */

#ifndef WS_FLOOR_PLAIN_ONLY
static int tv_read(SSL* ssl, void* into, int want) {
    return plain_fd >= 0 ? (int)read(plain_fd, into, (size_t)want) : SSL_read(ssl, into, want);
}
static int tv_write(SSL* ssl, const void* data, int length) {
    return plain_fd >= 0 ? (int)write(plain_fd, data, (size_t)length)
                         : SSL_write(ssl, data, length);
}
#else
static int tv_read(SSL* ssl, void* into, int want) {
    (void)ssl;
    return (int)read(plain_fd, into, (size_t)want);
}
static int tv_write(SSL* ssl, const void* data, int length) {
    (void)ssl;
    return (int)write(plain_fd, data, (size_t)length);
}
#endif

static int read_all(SSL* ssl, unsigned char* into, int want) {
    int got = 0;
    while (got < want) {
        const int n = tv_read(ssl, into + got, want - got);
        if (n <= 0)
            return -1;
        got += n;
    }
    return got;
}

static int send_frame(SSL* ssl, int opcode, const char* payload, size_t length) {
    unsigned char frame[16 + 4096];
    size_t at = 0;
    if (length > 4096)
        return -1;
    frame[at++] = (unsigned char)(0x80 | opcode);
    if (length < 126) {
        frame[at++] = (unsigned char)(0x80 | length);
    } else {
        frame[at++] = 0x80 | 126;
        frame[at++] = (unsigned char)(length >> 8);
        frame[at++] = (unsigned char)(length & 0xFF);
    }
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    memcpy(frame + at, mask, 4);
    at += 4;
    for (size_t i = 0; i < length; ++i)
        frame[at + i] = (unsigned char)(payload[i] ^ mask[i % 4]);
    return tv_write(ssl, frame, (int)(at + length)) > 0 ? 0 : -1;
}

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const int port = atoi(argv[1]);
    const long count = argc > 4 ? atol(argv[4]) : 1;
    const int plain = argc > 5 && strcmp(argv[5], "plain") == 0;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0)
        return 1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = NULL;
#ifndef WS_FLOOR_PLAIN_ONLY
    SSL_CTX* ctx = NULL;
    if (plain) {
        plain_fd = fd;
    } else {
        ctx = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) != 1)
            return 1;
    }
#else
    if (!plain)
        return 2;
    plain_fd = fd;
#endif
    char target[1024] = {0};
    FILE* file = fopen(argv[2], "rb");
    if (!file || fgets(target, sizeof target, file) == NULL)
        return 2;
    fclose(file);
    char request[2048];
    const int length = snprintf(request, sizeof request,
                                "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: "
                                "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
                                target, port);
    if (tv_write(ssl, request, length) <= 0)
        return 1;
    /* The response head, byte by byte up to its empty line. */
    char head[4096];
    int got = 0;
    while (got < (int)sizeof head - 1) {
        if (tv_read(ssl, head + got, 1) != 1)
            return 1;
        ++got;
        if (got >= 4 && memcmp(head + got - 4, "\r\n\r\n", 4) == 0)
            break;
    }
    /* The TV's first message: one unmasked frame. */
    unsigned char h[2];
    if (read_all(ssl, h, 2) < 0)
        return 1;
    size_t payload = h[1] & 0x7F;
    if (payload == 126) {
        unsigned char ext[2];
        if (read_all(ssl, ext, 2) < 0)
            return 1;
        payload = ((size_t)ext[0] << 8) | ext[1];
    }
    unsigned char body[4096];
    if (payload > sizeof body || read_all(ssl, body, (int)payload) < 0)
        return 1;
    for (long i = 0; i < count; ++i)
        if (send_frame(ssl, 0x1, argv[3], strlen(argv[3])) != 0)
            return 1;
    const char code[2] = {0x03, (char)0xE8}; /* 1000: normal */
    send_frame(ssl, 0x8, code, 2);
#ifndef WS_FLOOR_PLAIN_ONLY
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
#endif
    close(fd);
    return 0;
}
