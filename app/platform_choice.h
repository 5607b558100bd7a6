#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rimbota {

// The Qt platform to run on when the user chose none. Wayland lets no
// program place its window or keep it on top, so on a Wayland session with
// XWayland available the remote runs on xcb; otherwise Qt's own choice stands
// (nothing is returned).
std::optional<std::string> ChooseQtPlatform(const char* qpaPlatform, const char* sessionType,
                                            const char* waylandDisplay, const char* display,
                                            const std::vector<std::string>& arguments);

} // namespace rimbota
