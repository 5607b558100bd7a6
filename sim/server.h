#pragma once

// The simulated TV's one poll loop: every connection is served at once, so
// a slow or silent peer never holds up another.

#include "sim/options.h"
#include "sim/ssdp.h"

namespace rimbota::cli {

// Serves connections on listener (and SSDP searches with ssdp, when given)
// until the stop event, or until o.count connections were reported.
void Serve(SimNetwork& net, Handle listener, const TvSimOptions& o, SsdpResponder* ssdp);

} // namespace rimbota::cli
