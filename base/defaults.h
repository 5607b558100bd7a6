#pragma once

// Values the program starts from before anything is known.

#include <string_view>

namespace rimbota {

// The address the remote starts from: the TV's until one is given (the
// first run's box shows it), and this PC's in the identity until the host
// look-up says otherwise. The tools never send to it unless told to.
inline constexpr std::string_view kDefaultAddress = "192.168.1.33";

} // namespace rimbota
