#pragma once

// Which remotes the simulated TV allows, and when.

#include "remote/tv_answer.h"
#include "sim/options.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rimbota::cli {

using Clock = std::chrono::steady_clock;

// Which remotes the TV allows, as a TV decides: at once, never, or after
// asking its user.
class Approvals {
public:
    explicit Approvals(const TvSimOptions& o) : m_options(o) {}

    // The answer to a message from remote; the first contact of one the TV
    // does not know yet starts its question.
    TvDecision Answer(const std::string& remote, Clock::time_point now);

    // Remotes whose question the user has answered with Allow by now (all
    // of them on SIGUSR1); they are allowed from here on.
    std::vector<std::string> TakeAllowed(Clock::time_point now, bool allowAll);

    // The question about remote went unanswered: it is asked again next time.
    void Forget(const std::string& remote) { m_asking.erase(remote); }

    // When the next automatic Allow is due; nothing when none is.
    std::optional<Clock::time_point> NextAllow() const;

private:
    const TvSimOptions& m_options;
    std::map<std::string, Clock::time_point> m_asking; // remote id: first contact
    std::set<std::string> m_allowed;
};

} // namespace rimbota::cli
