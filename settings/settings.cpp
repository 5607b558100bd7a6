/*
 * Reads and writes single values of the settings file, going to the file anew on each call and
 * keeping no content in between. Reads load the whole text, look the key up in it and fall back to
 * the caller's default. A write takes the lock, reads, edits the text in memory and replaces the
 * file. The getters hide a failed read behind defaults, while WriteSetting throws and ReadProblem
 * returns the reason.
 */
#include "settings/settings.h"

#include "settings/file_system.h"
#include "settings/ini_text.h"

namespace rimbota {

Settings::Settings(std::string path, std::shared_ptr<FileSystem> files)
    : m_files(files ? std::move(files) : CreateSystemFileSystem()) {
    // Set in the body because m_path is declared before m_files: in the initializer list it would
    // be computed while m_files is still empty.
    m_path = m_files->InsidePath(std::move(path));
}

SettingsWriteError::SettingsWriteError(const std::string& path, std::string reason)
    : std::runtime_error("Unable to write to " + path), m_reason(std::move(reason)) {}

SettingsValueError::SettingsValueError(std::string_view key)
    : std::invalid_argument("The value for '" + std::string(key) +
                            "' holds a line break or NUL character and cannot be stored") {}

namespace {

// What a read gives for key: its value, or def without its trailing blanks.
std::string ValueOrDefault(const std::string* content, std::string_view section,
                           std::string_view key, std::string_view def) {
    std::optional<std::string> value;
    // A null content stands for a file that gave no text, and leads to the default just as a
    // missing key does.
    if (content)
        value = FindIniValue(*content, section, key);
    if (!value) {
        // Only spaces are cut, so a default of "\n" or "\x01" comes through whole and can mark a
        // missing key, while " " comes back empty.
        while (!def.empty() && def.back() == ' ')
            def.remove_suffix(1);
        value.emplace(def);
    }
    if (value->size() > kMaxSettingValue)
        value->resize(kMaxSettingValue);
    return *value;
}

} // namespace

std::string Settings::ReadSetting(std::string_view section, std::string_view key,
                                  std::string_view def) const {
    std::string content;
    std::string why;
    const bool read = m_files->ReadWholeFile(m_path, content, why) == ReadResult::Read;
    return ValueOrDefault(read ? &content : nullptr, section, key, def);
}

std::vector<std::string> Settings::ReadSettings(std::string_view section,
                                                std::initializer_list<Wanted> wanted) const {
    // One read serves all the keys, so the values belong together even if another process replaces
    // the file meanwhile.
    std::string content;
    std::string why;
    const bool read = m_files->ReadWholeFile(m_path, content, why) == ReadResult::Read;
    std::vector<std::string> out;
    out.reserve(wanted.size());
    for (const Wanted& w : wanted)
        out.push_back(ValueOrDefault(read ? &content : nullptr, section, w.key, w.def));
    return out;
}

void Settings::WriteSetting(std::string_view section, std::string_view key,
                            std::string_view value) const {
    // The length 3 brings the NUL into the set: built from the literal alone, the view would end
    // before it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw SettingsValueError(key);
    if (m_makeFolder) {
        const std::size_t slash = m_path.find_last_of('/');
        // A file directly under the root has its slash at 0; its folder would come out as an empty
        // string, so nothing is made.
        if (slash != std::string::npos && slash > 0)
            m_files->MakeFolders(m_path.substr(0, slash));
    }
    std::string why;
    // The lock is taken before the read and held until the function ends. Two writers that both
    // read first would each write back a text without the other's new value.
    const std::unique_ptr<WriteLock> lock = m_files->LockForWriting(m_path, kWriteLockWait, why);
    if (!lock)
        throw SettingsWriteError(m_path, why);
    std::string content;
    // A file that is there but cannot be read is not written over: its
    // other lines would be lost.
    if (m_files->ReadWholeFile(m_path, content, why) == ReadResult::Failed ||
        !m_files->ReplaceFile(m_path, SetIniValue(content, section, key, value)))
        throw SettingsWriteError(m_path);
}

std::vector<std::string> Settings::SectionNames() const {
    std::string content;
    std::string why;
    if (m_files->ReadWholeFile(m_path, content, why) != ReadResult::Read)
        return {};
    return IniSectionNames(content);
}

std::optional<std::string> Settings::ReadProblem() const {
    std::string content;
    std::string why;
    if (m_files->ReadWholeFile(m_path, content, why) != ReadResult::Failed)
        return std::nullopt;
    return why;
}

std::string ProgramFolder(FileSystem& files) {
    std::string exe = files.ExecutablePath();
    std::size_t slash = exe.find_last_of('/');
    // The slash is kept because callers append a file name directly: "/opt/x/rimbota" gives
    // "/opt/x/".
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

} // namespace rimbota
