#pragma once

// What the remote's Options make of a TV's kind when Ok is pressed: the
// user's choice, what the settings said before, and, unless the user named
// a TV up to 2015, what the TV itself says (GET /api/v2/). A TV the user
// called newer that is on TLS, or any TV whose certificate is pinned, stays
// on TLS whatever it answers: its keys never go in the clear.

#include "remote/ws_messages.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

enum class TvKindChoice { Automatic, Until2015, Since2016 };

struct TvKindQuestion {
    TvKindChoice choice = TvKindChoice::Automatic;
    std::string storedText; // the Protocol text the section had ("" for none)
    TvProtocol before{};    // the kind the section was taken as
    bool keepTls = false;
    TvProtocol silent{}; // the kind where the TV does not answer
    // Whether the TV is asked at all.
    bool Asks() const { return choice != TvKindChoice::Until2015; }
};

// What the section says now, and what the user chose; pinned: whether a
// certificate is kept for the TV's host.
TvKindQuestion PlanTvKind(const Settings& settings, std::string_view section, TvKindChoice choice,
                          bool pinned);

// The kind the TV is taken as, after it was asked (info: its answer, where
// it gave one) or where it is not asked.
TvProtocol KindFound(const TvKindQuestion& q, const std::optional<TvDeviceInfo>& info);

// What the choice the settings hold shows as: Automatic where they name none.
TvKindChoice StoredKindChoice(const Settings& settings, std::string_view section);

// The kind into the section where it changes what the file says (a file
// without one reads as a TV up to 2015); a port left at the old kind's own
// follows the new kind. True when the kind is another than before.
bool StoreTvKind(const Settings& settings, std::string_view section, const TvKindQuestion& q,
                 TvProtocol now, std::string_view port);

} // namespace rimbota
