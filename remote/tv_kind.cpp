/*
 * Settles in three steps which protocol a TV is taken as: PlanTvKind gathers the stored text, the
 * user's choice and a fallback, KindFound weighs them against the TV's answer, and StoreTvKind
 * writes what changed. The question object carries the old state between the steps, so it must be
 * planned before the section is rewritten.
 */
#include "remote/tv_kind.h"

#include "remote/tv_probe.h"

namespace rimbota {

TvKindQuestion PlanTvKind(const Settings& settings, std::string_view section, TvKindChoice choice,
                          bool pinned) {
    TvKindQuestion q;
    q.choice = choice;
    q.storedText = settings.ReadSetting(std::string(section), kTvProtocolKey, "");
    const std::optional<TvProtocol> stored = ParseTvProtocol(q.storedText);
    q.before = stored.value_or(TvProtocol::Legacy);
    const bool automatic = choice == TvKindChoice::Automatic;
    q.keepTls = pinned || (!automatic && q.before == TvProtocol::Wss);
    // With no answer, an automatic choice falls back to legacy; a TV chosen as newer stays on ws
    // if stored so, else gets wss.
    q.silent = automatic                    ? TvProtocol::Legacy
               : q.before == TvProtocol::Ws ? TvProtocol::Ws
                                            : TvProtocol::Wss;
    return q;
}

TvProtocol KindFound(const TvKindQuestion& q, const std::optional<TvDeviceInfo>& info) {
    if (!q.Asks())
        return TvProtocol::Legacy;
    return q.keepTls ? TvProtocol::Wss : info ? ProtocolFor(info) : q.silent;
}

TvKindChoice StoredKindChoice(const Settings& settings, std::string_view section) {
    const std::optional<TvProtocol> stored =
        ParseTvProtocol(settings.ReadSetting(std::string(section), kTvProtocolKey, ""));
    return !stored              ? TvKindChoice::Automatic
           : IsNewerTv(*stored) ? TvKindChoice::Since2016
                                : TvKindChoice::Until2015;
}

bool StoreTvKind(const Settings& settings, std::string_view section, const TvKindQuestion& q,
                 TvProtocol now, std::string_view port) {
    if (now != q.before && port == DefaultTvPort(q.before))
        WriteTvPort(settings, DefaultTvPort(now), section);
    const std::optional<TvProtocol> stored = ParseTvProtocol(q.storedText);
    // Stored text that parses to no kind is overwritten even by Legacy; only missing text is left
    // alone for it.
    if (!(stored ? *stored == now : q.storedText.empty() && now == TvProtocol::Legacy))
        WriteTvProtocol(settings, now, section);
    return now != q.before;
}

} // namespace rimbota
