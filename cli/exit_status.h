#pragma once

// The exit statuses of rimbota-send, rimbota-discover and rimbota-tvsim, as
// their manual pages give them.

namespace rimbota::cli::exit_status {

inline constexpr int kOk = 0;           // every command delivered (and allowed)
inline constexpr int kNotDelivered = 1; // rimbota-send: a command could not be delivered
inline constexpr int kNoTvFound = 1;    // rimbota-discover: no TV answered
inline constexpr int kCannotListen = 1; // rimbota-tvsim: its port or SSDP could not be had
inline constexpr int kUsage = 2;        // the command line, or another error before sending
inline constexpr int kDenied = 3;       // the TV refuses this PC
inline constexpr int kNoDecision = 4;   // the TV decided nothing in time

} // namespace rimbota::cli::exit_status
