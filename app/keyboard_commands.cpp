/*
 * Looks up which TV key a key of the PC's keyboard sends, in one constant table searched from the
 * top. The caller names the role it is handling, and rows of the other role don't match, so a key
 * is answered in one role and not in both. Rows not marked whileTyping drop out while the text box
 * is being typed in.
 */
#include "app/keyboard_commands.h"

#include "remote/key_names.h"

#include <Qt>

namespace rimbota {
namespace {

struct KeyboardCommand {
    int qtKey;
    // A view, not a copy: the name must live as long as the table, and TvKeyFor hands the same
    // view out.
    std::string_view tvKey;
    KeyRole role;
    bool whileTyping; // also while the text box is being typed in
};

// Every key of the PC's keyboard that sends a TV key.
constexpr KeyboardCommand kKeyboardCommands[] = {
    {Qt::Key_Clear, kKeyPrevChannel, KeyRole::Shortcut, true},
    {Qt::Key_Return, kKeyEnter, KeyRole::Shortcut, true},
    {Qt::Key_Enter, kKeyEnter, KeyRole::Shortcut, true},
    {Qt::Key_Escape, kKeyExit, KeyRole::Shortcut, true},
    {Qt::Key_Left, kKeyLeft, KeyRole::Shortcut, true},
    {Qt::Key_Up, kKeyUp, KeyRole::Shortcut, true},
    {Qt::Key_Right, kKeyRight, KeyRole::Shortcut, true},
    {Qt::Key_Down, kKeyDown, KeyRole::Shortcut, true},
    {Qt::Key_VolumeUp, kKeyVolumeUp, KeyRole::Extra, true},
    {Qt::Key_VolumeDown, kKeyVolumeDown, KeyRole::Extra, true},
    {Qt::Key_VolumeMute, kKeyMute, KeyRole::Extra, true},
    {Qt::Key_MediaPlay, kKeyPlay, KeyRole::Extra, true},
    {Qt::Key_MediaTogglePlayPause, kKeyPlay, KeyRole::Extra, true},
    {Qt::Key_MediaPause, kKeyPause, KeyRole::Extra, true},
    {Qt::Key_MediaStop, kKeyStop, KeyRole::Extra, true},
    {Qt::Key_MediaNext, kKeyFastForward, KeyRole::Extra, true},
    {Qt::Key_MediaPrevious, kKeyRewind, KeyRole::Extra, true},
    {Qt::Key_Plus, kKeyVolumeUp, KeyRole::Extra, false},
    {Qt::Key_Minus, kKeyVolumeDown, KeyRole::Extra, false},
    {Qt::Key_PageUp, kKeyChannelUp, KeyRole::Extra, false},
    {Qt::Key_PageDown, kKeyChannelDown, KeyRole::Extra, false},
    {Qt::Key_0, kDigitKeys[0], KeyRole::Extra, false},
    {Qt::Key_1, kDigitKeys[1], KeyRole::Extra, false},
    {Qt::Key_2, kDigitKeys[2], KeyRole::Extra, false},
    {Qt::Key_3, kDigitKeys[3], KeyRole::Extra, false},
    {Qt::Key_4, kDigitKeys[4], KeyRole::Extra, false},
    {Qt::Key_5, kDigitKeys[5], KeyRole::Extra, false},
    {Qt::Key_6, kDigitKeys[6], KeyRole::Extra, false},
    {Qt::Key_7, kDigitKeys[7], KeyRole::Extra, false},
    {Qt::Key_8, kDigitKeys[8], KeyRole::Extra, false},
    {Qt::Key_9, kDigitKeys[9], KeyRole::Extra, false},
};

} // namespace

// Qt::Key_5 as Extra gives kDigitKeys[5], but nothing while typing; Qt::Key_Left as Shortcut gives
// kKeyLeft either way, and as Extra nothing.
std::string_view TvKeyFor(int qtKey, KeyRole role, bool typing) {
    for (const KeyboardCommand& c : kKeyboardCommands)
        if (c.qtKey == qtKey && c.role == role && (c.whileTyping || !typing))
            return c.tvKey;
    // A key without a row, one of the other role and one left to the text box all end here alike.
    return {};
}

} // namespace rimbota
