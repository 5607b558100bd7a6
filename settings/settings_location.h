#pragma once

#include <string>
#include <string_view>

namespace rimbota {

class FileSystem;

// What decides where Rimbota.ini lives.
struct LocationFacts {
    std::string programFolder; // with its trailing separator
    bool installed = false;    // the program lies under the system's prefixes
    bool fileBesideProgram = false;
    bool programFolderWritable = false;
    std::string xdgConfigHome; // $XDG_CONFIG_HOME, empty when unset
    std::string home;          // $HOME
};

// Beside the program when the file is already there or the folder can be
// written (portable use), unless the program is installed; otherwise in the
// user's configuration folder, $XDG_CONFIG_HOME/Rimbota/Rimbota.ini or
// ~/.config/Rimbota/Rimbota.ini. Empty for an installed program with
// neither.
std::string ChooseSettingsPath(const LocationFacts& facts);

// Whether a program in folder counts as installed: under /usr, /usr/local,
// /opt or installPrefix, whatever the folder's permissions.
bool IsInstalledFolder(std::string_view folder, std::string_view installPrefix);

struct SettingsLocation {
    std::string path;
    bool inConfigFolder = false; // the folder is made by the first write
};

// Where the settings of this program on this machine are. Creates nothing.
SettingsLocation LocateSettings(FileSystem& files);
std::string SettingsPath(FileSystem& files);

} // namespace rimbota
