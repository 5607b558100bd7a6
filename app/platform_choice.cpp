/*
 * Both functions decide from their arguments alone, and share one test that takes null and empty
 * strings alike as unset.
 */
#include "app/platform_choice.h"

#include <string_view>

namespace rimbota {
namespace {

bool Set(const char* value) {
    return value && *value;
}

} // namespace

std::optional<std::string> ChooseQtPlatform(const char* qpaPlatform, const char* sessionType,
                                            const char* waylandDisplay, const char* display,
                                            const std::vector<std::string>& arguments) {
    if (Set(qpaPlatform))
        return std::nullopt; // the user's choice
    // An exact match finds the option whose value is the next argument; the prefix match finds a
    // joined one such as "-platform=xcb".
    for (const std::string& arg : arguments)
        if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0)
            return std::nullopt;
    // A Wayland display name is enough, whatever the session type says.
    const bool wayland =
        Set(waylandDisplay) || (Set(sessionType) && std::string_view(sessionType) == "wayland");
    if (wayland && Set(display))
        return std::string("xcb");
    return std::nullopt;
}

std::string PlatformFailureLine(const char* qpaPlatform, const char* waylandDisplay,
                                const char* display) {
    // With qpaPlatform unset, "wayland-0" and no X display give "wayland"; adding display ":0"
    // gives "xcb", in step with ChooseQtPlatform.
    const std::string platform = Set(qpaPlatform)                       ? qpaPlatform
                                 : Set(waylandDisplay) && !Set(display) ? "wayland"
                                                                        : "xcb";
    // Matching the prefix takes in variants such as "wayland-egl".
    if (platform.rfind("wayland", 0) == 0)
        return "rimbota: cannot show the remote on this Wayland display: Qt's Wayland "
               "support (qt6-wayland) or XWayland is needed\n";
    return "rimbota: cannot show the remote on this display (Qt's platform '" + platform +
           "' did not start)\n";
}

} // namespace rimbota
