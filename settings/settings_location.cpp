/*
 * Decides which path the settings file has. LocateSettings gathers the facts from the file system
 * and the environment; ChooseSettingsPath turns them into a path without consulting either, so
 * equal facts give equal paths.
 */
#include "settings/settings_location.h"

#include "settings/file_system.h"
#include "settings/settings.h"

#include <cstdlib>

namespace rimbota {

#ifndef RIMBOTA_INSTALL_PREFIX
// This default lies under /usr, which IsInstalledFolder tests anyway, so the macro makes a
// difference only when a build sets another prefix.
#define RIMBOTA_INSTALL_PREFIX "/usr/local"
#endif

std::string ChooseSettingsPath(const LocationFacts& facts) {
    std::string beside = facts.programFolder + std::string(kSettingsFileName);
    if (!facts.installed && (facts.fileBesideProgram || facts.programFolderWritable))
        return beside;
    // Only an absolute XDG_CONFIG_HOME counts, as the base-directory rules have it.
    std::string config = facts.xdgConfigHome;
    if (config.empty() || config.front() != '/')
        config = facts.home.empty() ? std::string() : facts.home + "/.config";
    // Neither variable gave a folder. A program that is not installed still gets the path beside
    // it, even though that folder was found not writable.
    if (config.empty())
        return facts.installed ? std::string() : beside;
    return config + "/Rimbota/" + std::string(kSettingsFileName);
}

bool IsInstalledFolder(std::string_view folder, std::string_view installPrefix) {
    auto under = [folder](std::string_view prefix) {
        // Makes "/opt/" and "/opt" compare alike. The loop stops at one character, so "/" stays
        // and is refused below; otherwise every absolute folder would count as installed.
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.remove_suffix(1);
        // The character after the prefix must be a slash: "/opt/rimbota/" is under "/opt",
        // "/optional/" is not. The folder "/opt/" itself counts only because it carries its
        // trailing separator.
        return !prefix.empty() && prefix != "/" && folder.size() > prefix.size() &&
               folder.substr(0, prefix.size()) == prefix && folder[prefix.size()] == '/';
    };
    return under("/usr") || under("/opt") || under(installPrefix);
}

SettingsLocation LocateSettings(FileSystem& files) {
    LocationFacts facts;
    facts.programFolder = ProgramFolder(files);
    facts.installed = IsInstalledFolder(facts.programFolder, RIMBOTA_INSTALL_PREFIX);
    facts.fileBesideProgram = files.Exists(facts.programFolder + std::string(kSettingsFileName));
    facts.programFolderWritable = files.IsWritableFolder(facts.programFolder);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        facts.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"))
        facts.home = home;
    SettingsLocation where;
    where.path = ChooseSettingsPath(facts);
    where.inConfigFolder = !where.path.empty() && where.path.compare(0, facts.programFolder.size(),
                                                                     facts.programFolder) != 0;
    return where;
}

std::string SettingsPath(FileSystem& files) {
    return LocateSettings(files).path;
}

} // namespace rimbota
