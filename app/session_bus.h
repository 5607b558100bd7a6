#pragma once

// The desktop's message bus, where the system has one. Where the session
// has none, the remote must not start one of its own: a bus started on
// demand outlives the program that asked for it.

namespace rimbota {

// Before Qt starts: where no session bus is named, the one at its usual
// place is used if it is there; otherwise none is, and none is started.
void UseOnlyARunningSessionBus();

} // namespace rimbota
