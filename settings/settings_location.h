#pragma once

#include <string>

namespace rimbota {

class FileSystem;

// What decides where Rimbota.ini lives.
struct LocationFacts {
    std::string programFolder; // with its trailing separator
    bool fileBesideProgram = false;
    bool programFolderWritable = false;
    std::string xdgConfigHome; // $XDG_CONFIG_HOME, empty when unset
    std::string home;          // $HOME
};

// Beside the program when the file is already there or the folder can be
// written (portable use); otherwise in the user's configuration folder,
// $XDG_CONFIG_HOME/Rimbota/Rimbota.ini or ~/.config/Rimbota/Rimbota.ini.
std::string ChooseSettingsPath(const LocationFacts& facts);

// The path for this program on this machine; creates the configuration
// folder when that is where the file goes.
std::string SettingsPath(FileSystem& files);

} // namespace rimbota
