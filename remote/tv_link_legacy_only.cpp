#include "remote/legacy_link.h"

namespace rimbota {

// A build without the newer TVs' WebSocket API: their links say so.
std::unique_ptr<TvLink> CreateTvLink(TvProtocol kind, const TvLinkParts& parts) {
    if (!IsNewerTv(kind))
        return CreateLegacyLink(parts);
    return CreateUnusableLink({},
                              "TVs of 2016 and later (ws, wss) are not built into this program");
}

} // namespace rimbota
