// The WebSocket channel as a module of its own, for a program that loads
// TLS only once a TV of 2016 and later is used (the remote window): the one
// entry point it looks up.

#include "remote/ws_plugin.h"

#include "remote/ws_connection.h"

extern "C" __attribute__((visibility("default"))) rimbota::WsConnection*
rimbota_new_ws_connection() {
    return rimbota::CreateWsConnection().release();
}
