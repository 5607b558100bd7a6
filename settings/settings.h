#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

class FileSystem;

// Raised when the settings file cannot be written; the message is
// "Unable to write to <full path>".
class SettingsWriteError : public std::runtime_error {
public:
    // reason: more than the message says, for a log (another process holds
    // the writers' lock, say); empty when there is nothing more to say.
    explicit SettingsWriteError(const std::string& path, std::string reason = {});
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Raised for a value that cannot be stored on one line of the file (CR, LF or
// NUL): written raw it would add keys or sections to the file.
class SettingsValueError : public std::invalid_argument {
public:
    explicit SettingsValueError(std::string_view key);
};

// The settings file. Holds nothing but its full path (and the file system it
// is on): every read goes to the file and every write replaces it at once, so
// there is nothing to save.
class Settings {
public:
    // files: nullptr for this machine's.
    explicit Settings(std::string path, std::shared_ptr<FileSystem> files = nullptr);

    const std::string& Path() const { return m_path; }

    // Writes make the file's folder (and its parents) first when it is
    // missing: for the user's configuration folder.
    void MakeFolderOnWrite(bool value) { m_makeFolder = value; }

    // The value of key in section; when the file, section or key is missing,
    // def without its trailing blanks. At most 2047 characters are returned.
    std::string ReadSetting(std::string_view section, std::string_view key,
                            std::string_view def) const;

    // Several keys of one section from one read of the file, in the order
    // asked; each as ReadSetting gives it with its own default.
    struct Wanted {
        std::string_view key;
        std::string_view def;
    };
    std::vector<std::string> ReadSettings(std::string_view section,
                                          std::initializer_list<Wanted> wanted) const;

    // Stores value under key in section, creating file, section and key as
    // needed. Writers of the same file, in this process or others, take turns
    // (one waits a few seconds at most, then fails), so none loses another's
    // value. The file is replaced atomically: a crash or a full disk leaves
    // either the old or the new content. Throws SettingsWriteError or
    // SettingsValueError; on either the file is left as it was.
    void WriteSetting(std::string_view section, std::string_view key, std::string_view value) const;

    // The sections of the file, in file order; none when it cannot be read.
    std::vector<std::string> SectionNames() const;

    // Why the file is there but cannot be read (so reads give defaults and
    // writes fail); nothing when it can be read or is missing.
    std::optional<std::string> ReadProblem() const;

private:
    std::string m_path;
    std::shared_ptr<FileSystem> m_files;
    bool m_makeFolder = false;
};

inline constexpr std::size_t kMaxSettingValue = 2047;
inline constexpr std::string_view kSettingsFileName = "Rimbota.ini";

// The folder of the running program, with its trailing separator.
std::string ProgramFolder(FileSystem& files);

} // namespace rimbota
