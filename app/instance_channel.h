#pragma once

// How one start of the remote finds the one already running for this user
// and display, as a small interface: the system's implementation lives in one
// file per platform, and tests put a recording one in its place.

#include <memory>
#include <string>

namespace rimbota {

class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;

    // Asks the instance listening on name to show itself; false when none
    // answers (there is none, or it crashed).
    virtual bool AskToShow(const std::string& name) = 0;

    // Listens on name from now on, taking it over from one that crashed;
    // the descriptor an event loop watches for requests, -1 when the name
    // cannot be taken.
    virtual int Listen(const std::string& name) = 0;

    // Takes the requests that came in; true when one asked to show.
    virtual bool TakeRequests() = 0;
};

// This machine's.
std::unique_ptr<InstanceChannel> CreateSystemInstanceChannel();

} // namespace rimbota
