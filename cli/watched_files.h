/*
 * Stands in front of another FileSystem and hands the inline operations on with arguments and
 * results unchanged. The callback for failed reads can be set after construction, so the object
 * can be in use before there is anyone to report to.
 */
#pragma once

// The settings' file operations, passed on; once told whom to, the first
// read that fails is reported as it happens, so that no run reads the file
// once more only to find out.

#include "settings/file_system.h"

#include <functional>
#include <memory>
#include <string>

namespace rimbota::cli {

class WatchedFiles final : public FileSystem {
public:
    // files must not be null, since the forwarding methods dereference it without a check.
    explicit WatchedFiles(std::shared_ptr<FileSystem> files) : m_files(std::move(files)) {}

    // Replaces any callback set before. Until the first call m_report is empty, and calling an
    // empty std::function throws, so it has to be tested before use.
    void ReportFailedRead(std::function<void(const std::string& why)> report) {
        m_report = std::move(report);
    }

    ReadResult ReadWholeFile(const std::string& path, std::string& content,
                             std::string& why) override;
    std::unique_ptr<WriteLock> LockForWriting(const std::string& path,
                                              std::chrono::milliseconds wait,
                                              std::string& why) override {
        return m_files->LockForWriting(path, wait, why);
    }
    bool ReplaceFile(const std::string& path, std::string_view content) override {
        return m_files->ReplaceFile(path, content);
    }
    std::string ExecutablePath() override { return m_files->ExecutablePath(); }
    std::string InsidePath(std::string path) const override {
        return m_files->InsidePath(std::move(path));
    }
    bool Exists(const std::string& path) override { return m_files->Exists(path); }
    bool IsWritableFolder(const std::string& folder) override {
        return m_files->IsWritableFolder(folder);
    }
    bool MakeFolders(const std::string& folder) override { return m_files->MakeFolders(folder); }
    bool MakePrivateFile(const std::string& path, std::string& why) override {
        return m_files->MakePrivateFile(path, why);
    }
    std::optional<std::string> Untrusted(const std::string& path) override {
        return m_files->Untrusted(path);
    }

private:
    // Shared, so the wrapped file system lives at least as long as this object forwards to it.
    std::shared_ptr<FileSystem> m_files;
    std::function<void(const std::string& why)> m_report;
};

} // namespace rimbota::cli
