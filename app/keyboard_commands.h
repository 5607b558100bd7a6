#pragma once

// The keys of the PC's keyboard that send TV keys.

#include <string_view>

namespace rimbota {

// Where a key of the PC's keyboard is handled: the window's own shortcuts
// (Return, Escape, Clear and the arrows) in its key preview, the keys the
// picture has none for after them.
enum class KeyRole { Shortcut, Extra };

// The TV key qtKey sends in role; empty for none. typing: whether the text
// box is being typed in (digits, +, - and the page keys are its own then).
std::string_view TvKeyFor(int qtKey, KeyRole role, bool typing);

} // namespace rimbota
