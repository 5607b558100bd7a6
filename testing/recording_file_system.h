/*
 * Keeps a test's files in a map and takes the outcomes of calls from public fields the test sets.
 * Reads, locks, replacements, and folder and private-file requests go into calls in the order they
 * came, refused ones included; queries such as Exists leave no entry there. Replacements and
 * private files change the same map that later reads look in.
 */
#pragma once

// A FileSystem in memory: files are map entries, and every call is recorded.

#include "settings/file_system.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace rimbota::test {

class RecordingFileSystem : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;      // there, but reading fails
    std::set<std::string> writableFolders; // without the trailing separator
    bool replaceWorks = true;
    std::string executable = "/home/ann/rimbota/rimbota";
    std::vector<std::string> calls; // "read P", "lock P", "replace P", "mkdir P"

    bool lockWorks = true;

    ReadResult ReadWholeFile(const std::string& path, std::string& content,
                             std::string& why) override {
        calls.push_back("read " + path);
        // Cleared before either check, so a failed or missing read never leaves the caller's old
        // text behind.
        content.clear();
        if (unreadable.count(path)) {
            why = "unreadable";
            return ReadResult::Failed;
        }
        auto it = files.find(path);
        if (it == files.end())
            return ReadResult::Missing;
        content = it->second;
        return ReadResult::Read;
    }
    // The wait is ignored, so a refusal comes at once. Locks handed out are not tracked: a second
    // one on the same path is granted too.
    std::unique_ptr<WriteLock> LockForWriting(const std::string& path, std::chrono::milliseconds,
                                              std::string& why) override {
        calls.push_back("lock " + path);
        if (!lockWorks)
            why = "another process (PID 4242) holds the lock";
        return lockWorks ? std::make_unique<WriteLock>() : nullptr;
    }
    bool ReplaceFile(const std::string& path, std::string_view content) override {
        calls.push_back("replace " + path);
        // A refused replacement is already in calls, but the old content stays.
        if (!replaceWorks)
            return false;
        files[path] = std::string(content);
        return true;
    }
    std::string ExecutablePath() override { return executable; }
    std::string InsidePath(std::string path) const override { return path; }
    bool Exists(const std::string& path) override {
        return files.count(path) != 0 || unreadable.count(path) != 0;
    }
    bool IsWritableFolder(const std::string& folder) override {
        std::string f = folder;
        // Drops one trailing separator to match the entries: "/a/" is looked up as "/a", while "/"
        // stays whole.
        if (f.size() > 1 && f.back() == '/')
            f.pop_back();
        return writableFolders.count(f) != 0;
    }
    // Only noted: writableFolders is unchanged, so IsWritableFolder answers as before.
    bool MakeFolders(const std::string& folder) override {
        calls.push_back("mkdir " + folder);
        return true;
    }
    std::set<std::string> privateFiles;
    bool MakePrivateFile(const std::string& path, std::string& why) override {
        calls.push_back("private " + path);
        if (const auto found = untrusted.find(path); found != untrusted.end()) {
            why = found->second;
            return false;
        }
        // emplace keeps the content of a file already there; only a new path starts empty.
        files.emplace(path, std::string());
        privateFiles.insert(path);
        return true;
    }
    // Files planted by someone else: path, and why they are not trusted.
    std::map<std::string, std::string> untrusted;
    std::optional<std::string> Untrusted(const std::string& path) override {
        if (const auto found = untrusted.find(path); found != untrusted.end())
            return found->second;
        return std::nullopt;
    }
};

} // namespace rimbota::test
