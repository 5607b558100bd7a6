#pragma once

// Winsock, started once per process before the first socket or name look-up
// (Windows files only).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

namespace rimbota {

// FIONBIO as ioctlsocket() takes it (the header's value is unsigned).
inline constexpr long kNonBlockingIo = static_cast<long>(FIONBIO);

// Whether Winsock 2.2 is ready; started at the first call.
inline bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace rimbota
