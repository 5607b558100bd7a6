// The non-template parts of Boost.Beast and Boost.Asio, compiled once for
// every file that includes them (rimbota_beast, rimbota_beast_plain).

// GCC 12 at -O2 with the sanitizers warns falsely inside Boost's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
#pragma GCC diagnostic pop
