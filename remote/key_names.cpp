/*
 * Joins the picture-key table, two single constants and a local list into one vector, in that
 * order.
 */
#include "remote/key_names.h"

namespace rimbota {

std::vector<std::string_view> KnownKeyNames() {
    // Nothing below removes duplicates, so a name added here must not already stand in KeyNames or
    // be one of the two pushed singly.
    static constexpr std::string_view kOthers[] = {
        "KEY_VOLDOWN",  "KEY_CHUP",     "KEY_CHDOWN",
        "KEY_0",        "KEY_1",        "KEY_2",
        "KEY_3",        "KEY_4",        "KEY_5",
        "KEY_6",        "KEY_7",        "KEY_8",
        "KEY_9",        "KEY_HDMI",     "KEY_HDMI1",
        "KEY_HDMI2",    "KEY_HDMI3",    "KEY_HDMI4",
        "KEY_TV",       "KEY_GUIDE",    "KEY_CH_LIST",
        "KEY_POWER",    "KEY_POWERON",  "KEY_HOME",
        "KEY_CONTENTS", "KEY_SUBTITLE", "KEY_PICTURE_SIZE",
        "KEY_ASPECT",   "KEY_AD",       "KEY_CAPTION",
        "KEY_SLEEP",    "KEY_DTV",      "KEY_ANTENA",
        "KEY_W_LINK",   "KEY_3D",       "KEY_FAVCH",
        "KEY_EMANUAL"};
    std::vector<std::string_view> names;
    // Room for 25 + 2 + 37 = 64 names; the 2 stands for the single pushes below.
    names.reserve(KeyNames.size() + 2 + std::size(kOthers));
    for (std::string_view name : KeyNames)
        names.push_back(name);
    names.push_back(kKeyPrevChannel);
    names.push_back(kKeyVolumeUp);
    for (std::string_view name : kOthers)
        names.push_back(name);
    return names;
}

} // namespace rimbota
