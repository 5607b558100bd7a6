#pragma once

// A folder of this user's alone, for what others must neither see nor touch
// (the writers' lock, the remote's single-instance socket): $XDG_RUNTIME_DIR
// when it is this user's and closed to others, else rimbota-UID in the
// temporary folder, made mode 0700 and checked before use, else (another
// user made that one first) rimbota in this user's cache folder, likewise.

#include <optional>
#include <string>

namespace rimbota {

// The folder; nothing when there is none to trust, and why says what was found.
std::optional<std::string> PrivateFolder(std::string& why);

// Why folder is not this user's private folder (a link, another owner, open
// to others, no folder); nothing when it is.
std::optional<std::string> NotPrivate(const std::string& folder);

} // namespace rimbota
