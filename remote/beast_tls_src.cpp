// The non-template parts of Boost.Asio's TLS over OpenSSL, compiled once
// for every file that includes them (rimbota_beast).

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/ssl/impl/src.hpp>
#pragma GCC diagnostic pop
