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

// The one line said when Qt cannot open the display through platform (what
// QT_QPA_PLATFORM says, or Qt's own choice where it is empty): on Wayland
// without XWayland, what to install.
std::string PlatformFailureLine(const char* qpaPlatform, const char* waylandDisplay,
                                const char* display);

} // namespace rimbota
