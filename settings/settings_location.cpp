#include "settings/settings_location.h"

#include "settings/file_system.h"
#include "settings/settings.h"

#include <cstdlib>

namespace rimbota {

std::string ChooseSettingsPath(const LocationFacts& facts) {
    const std::string beside = facts.programFolder + std::string(kSettingsFileName);
    if (facts.fileBesideProgram || facts.programFolderWritable)
        return beside;
    // Only an absolute XDG_CONFIG_HOME counts, as the base-directory rules have it.
    std::string config = facts.xdgConfigHome;
    if (config.empty() || config.front() != '/')
        config = facts.home.empty() ? std::string() : facts.home + "/.config";
    if (config.empty())
        return beside;
    return config + "/Rimbota/" + std::string(kSettingsFileName);
}

std::string SettingsPath(FileSystem& files) {
    LocationFacts facts;
    facts.programFolder = ProgramFolder(files);
    facts.fileBesideProgram = files.Exists(facts.programFolder + std::string(kSettingsFileName));
    facts.programFolderWritable = files.IsWritableFolder(facts.programFolder);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        facts.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"))
        facts.home = home;
    const std::string path = ChooseSettingsPath(facts);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos &&
        path.compare(0, facts.programFolder.size(), facts.programFolder) != 0)
        files.MakeFolders(path.substr(0, slash));
    return path;
}

} // namespace rimbota
