#pragma once

// The links every build has: to a TV up to 2015 (each command on a
// connection of its own, its answer read after), and one that only says
// why a TV cannot be used. CreateTvLink picks between them and the newer
// TVs' link.

#include "remote/tv_link.h"

#include <memory>
#include <string>

namespace rimbota {

std::unique_ptr<TvLink> CreateLegacyLink(const TvLinkParts& parts);
// Every command refused with why (nothing dialled).
std::unique_ptr<TvLink> CreateUnusableLink(std::string where, std::string why);
// A TvSent of outcome, with why.
TvSent LinkResult(TvSent::Outcome outcome, std::string why = {});

} // namespace rimbota
