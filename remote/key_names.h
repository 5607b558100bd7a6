#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace rimbota {

// The key codes of the remote's picture keys, indexed by the key's Tag.
// Tag 0 sends the text box instead of its entry.
inline constexpr std::array<std::string_view, 25> KeyNames = {
    "KEY_FREE",   "KEY_POWEROFF", "KEY_RSS",   "KEY_SOURCE", "KEY_MUTE",  "KEY_MENU",   "KEY_TOOLS",
    "KEY_RETURN", "KEY_INFO",     "KEY_EXIT",  "KEY_RED",    "KEY_GREEN", "KEY_YELLOW", "KEY_CYAN",
    "KEY_REWIND", "KEY_PAUSE",    "KEY_PLAY",  "KEY_STOP",   "KEY_REC",   "KEY_FF",     "KEY_UP",
    "KEY_LEFT",   "KEY_ENTER",    "KEY_RIGHT", "KEY_DOWN"};

inline constexpr std::string_view kKeyPrevChannel = "KEY_PRECH"; // the Clear key
inline constexpr std::string_view kKeyVolumeUp = "KEY_VOLUP";    // sent once at first run

// Every key name the tools know: the remote's own, then other common ones of
// these TVs. Any other name can be sent all the same.
std::vector<std::string_view> KnownKeyNames();

} // namespace rimbota
