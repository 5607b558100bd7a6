/*
 * Runs a loopback TLS server that speaks enough WebSocket to count a client's frames. The
 * constructor prepares the context and the listening socket, then starts a thread in Serve, which
 * gives each accepted connection a thread in Peer. Peer takes a connection through the TLS
 * handshake, the HTTP upgrade and the first event, then reads frames until a close, an error or
 * the stop flag. The threads share the context, the stop flag and an atomic frame count.
 */
#include "tls_ws_tv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota::bench {
namespace {

SSL_CTX* NewContext() {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench TV"), -1, -1, 0);
    // Subject and issuer are the same name and the key signs itself, so a client that checks the
    // chain has to be told to accept this certificate.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds its own references to both by now, so these frees drop just the local
    // ones.
    X509_free(cert);
    EVP_PKEY_free(key);
    return context;
}

// SSL_read may return less than was asked for, so this loops until n bytes are in. False means the
// connection ended or failed part way; n of 0 succeeds without reading.
bool ReadExactly(SSL* ssl, unsigned char* into, std::size_t n) {
    while (n > 0) {
        const int got = SSL_read(ssl, into, static_cast<int>(n));
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The Sec-WebSocket-Accept of a key.
std::string Accept(const std::string& key) {
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // The 20-byte digest becomes 28 base64 characters and a terminating null, which the returned
    // string is built up to.
    unsigned char out[64] = {};
    EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(out);
}

} // namespace

TlsWsTv::TlsWsTv() {
    m_context = NewContext();
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listener, 16);
    // The port was left 0, so the kernel picked a free one at bind; this reads it back for Port().
    socklen_t len = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

TlsWsTv::~TlsWsTv() {
    m_stop = true;
    ::shutdown(m_listener, SHUT_RDWR);
    // A peer blocked in SSL_read doesn't see m_stop, so clients must disconnect before destruction
    // or this join waits for them. The context is freed after it because peers use it.
    m_thread.join(); // and the peers' (their clients are gone by now)
    ::close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void TlsWsTv::Serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The timeout makes the loop look at m_stop again at least every 100 ms when nobody
        // connects.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only the Serve thread touches m_peers, so the vector needs no lock.
        m_peers.emplace_back([this, fd] { Peer(fd); });
    }
    for (std::thread& t : m_peers)
        t.join();
}

void TlsWsTv::Peer(int fd) {
    {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
        SSL_set_fd(ssl, fd);
        std::string request;
        char buffer[4096];
        bool ok = SSL_accept(ssl) == 1;
        while (ok && request.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            ok = got > 0;
            if (ok)
                request.append(buffer, static_cast<std::size_t>(got));
        }
        if (ok) {
            const std::size_t at = request.find("Sec-WebSocket-Key:");
            // 18 is the length of "Sec-WebSocket-Key:". The value runs to the line's end, less its
            // leading spaces; without the header the key is empty.
            std::string key = at == std::string::npos ? "" : request.substr(at + 18);
            key = key.substr(0, key.find("\r\n"));
            key.erase(0, key.find_first_not_of(' '));
            const std::string event =
                "{\"event\":\"ms.channel.connect\",\"data\":{\"token\":\"12345678\"}}";
            std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 Accept(key) + "\r\n\r\n";
            answer += static_cast<char>(0x81);
            // The length fits the single byte because the event is 58 characters; from 126 on, a
            // frame needs the extended form.
            answer += static_cast<char>(event.size());
            answer += event;
            ok = SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) > 0;
        }
        // Frames: a 2-byte head, a 16-bit length where 126, the mask, the payload.
        while (ok && !m_stop) {
            unsigned char head[2];
            if (!ReadExactly(ssl, head, 2))
                break;
            std::size_t length = head[1] & 0x7F;
            if (length == 126) {
                unsigned char more[2];
                if (!ReadExactly(ssl, more, 2))
                    break;
                length = (std::size_t(more[0]) << 8) | more[1];
            } else if (length == 127) {
                break;
            }
            // A masked frame carries 4 mask bytes before its data. With 200 bytes of data, head[1]
            // is 0xFE, the low bits give 126, the next two bytes give 200, and 204 are read here.
            // The data is never unmasked, as only the count matters.
            std::string payload(length + ((head[1] & 0x80) ? 4 : 0), '\0');
            if (!ReadExactly(ssl, reinterpret_cast<unsigned char*>(payload.data()), payload.size()))
                break;
            if ((head[0] & 0x0F) == 0x8)
                break; // close
            m_frames.fetch_add(1, std::memory_order_release);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

} // namespace rimbota::bench
