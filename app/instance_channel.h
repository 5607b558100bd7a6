#pragma once

// How one start of the remote finds the one already running for this user
// and display, as a small interface: the system's implementation lives in one
// file per platform, and tests put a recording one in its place.

#include <memory>
#include <string>

namespace rimbota {

enum class InstanceAnswer {
    Shown,     // the instance there was asked to show itself
    NoneThere, // nobody answered (there is none, or it crashed)
    NotOurs,   // what is there is not this user's: left alone, never trusted
};

class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;

    // Asks the instance listening on name to show itself. With NotOurs, why
    // says what was found.
    virtual InstanceAnswer AskToShow(const std::string& name, std::string& why) = 0;

    // Listens on name from now on, taking it over from one of this user's
    // that crashed; the descriptor an event loop watches for requests, -1
    // when the name cannot be taken.
    virtual int Listen(const std::string& name) = 0;

    // Takes the requests that came in; true when one of this user's asked
    // to show (others are dropped).
    virtual bool TakeRequests() = 0;
};

// This machine's.
std::unique_ptr<InstanceChannel> CreateSystemInstanceChannel();

} // namespace rimbota
