#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace rimbota {

// The key codes the program sends by name.
inline constexpr std::string_view kKeyEnter = "KEY_ENTER";
inline constexpr std::string_view kKeyExit = "KEY_EXIT";
inline constexpr std::string_view kKeyUp = "KEY_UP";
inline constexpr std::string_view kKeyDown = "KEY_DOWN";
inline constexpr std::string_view kKeyLeft = "KEY_LEFT";
inline constexpr std::string_view kKeyRight = "KEY_RIGHT";
inline constexpr std::string_view kKeyPrevChannel = "KEY_PRECH"; // the Clear key
// What TVs of 2016 and later switch off (and on) with.
inline constexpr std::string_view kKeyPower = "KEY_POWER";
inline constexpr std::string_view kKeyVolumeUp = "KEY_VOLUP";    // sent once at first run
inline constexpr std::string_view kKeyVolumeDown = "KEY_VOLDOWN";
inline constexpr std::string_view kKeyChannelUp = "KEY_CHUP";
inline constexpr std::string_view kKeyChannelDown = "KEY_CHDOWN";
inline constexpr std::string_view kKeyMute = "KEY_MUTE";
inline constexpr std::string_view kKeyPlay = "KEY_PLAY";
inline constexpr std::string_view kKeyPause = "KEY_PAUSE";
inline constexpr std::string_view kKeyStop = "KEY_STOP";
inline constexpr std::string_view kKeyFastForward = "KEY_FF";
inline constexpr std::string_view kKeyRewind = "KEY_REWIND";
// KEY_0 to KEY_9.
inline constexpr std::array<std::string_view, 10> kDigitKeys = {
    "KEY_0", "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6", "KEY_7", "KEY_8", "KEY_9"};

// The key codes of the remote's picture keys, indexed by the key's Tag.
// Tag 0 sends the text box instead of its entry.
inline constexpr std::array<std::string_view, 25> KeyNames = {
    "KEY_FREE",   "KEY_POWEROFF", "KEY_RSS",  "KEY_SOURCE", "KEY_MUTE",  "KEY_MENU",   "KEY_TOOLS",
    "KEY_RETURN", "KEY_INFO",     kKeyExit,   "KEY_RED",    "KEY_GREEN", "KEY_YELLOW", "KEY_CYAN",
    "KEY_REWIND", "KEY_PAUSE",    "KEY_PLAY", "KEY_STOP",   "KEY_REC",   "KEY_FF",     kKeyUp,
    kKeyLeft,     kKeyEnter,      kKeyRight,  kKeyDown};

// Every key name the tools know: the remote's own, then other common ones of
// these TVs. Any other name can be sent all the same.
std::vector<std::string_view> KnownKeyNames();

} // namespace rimbota
