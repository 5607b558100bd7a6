#include "sim/approvals.h"

namespace rimbota::cli {

TvDecision Approvals::Answer(const std::string& remote, Clock::time_point now) {
    switch (m_options.approve) {
    case Approve::Auto:
        return TvDecision::Allowed;
    case Approve::Deny:
        return TvDecision::Denied;
    case Approve::Ask:
        break;
    }
    if (m_allowed.count(remote))
        return TvDecision::Allowed;
    m_asking.emplace(remote, now); // kept from the first contact
    return TvDecision::Waiting;
}

std::vector<std::string> Approvals::TakeAllowed(Clock::time_point now, bool allowAll) {
    std::vector<std::string> out;
    for (auto it = m_asking.begin(); it != m_asking.end();) {
        const bool due =
            allowAll || (m_options.approveAfter && now >= it->second + *m_options.approveAfter);
        if (due) {
            m_allowed.insert(it->first);
            out.push_back(it->first);
            it = m_asking.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::optional<Clock::time_point> Approvals::NextAllow() const {
    std::optional<Clock::time_point> next;
    if (m_options.approveAfter)
        for (const auto& [remote, since] : m_asking)
            if (!next || since + *m_options.approveAfter < *next)
                next = since + *m_options.approveAfter;
    return next;
}

} // namespace rimbota::cli
