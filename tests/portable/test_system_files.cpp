// The settings' file operations on this machine's own file system: what the
// recording double stands in for elsewhere must hold for the real one.

#include "settings/file_system.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"
#include "tests/portable/check.h"
#include "tests/portable/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <thread>

using rimbota::check::FsPath;
using rimbota::check::ReadBytes;
using rimbota::check::TempFolder;
using rimbota::check::WriteBytes;

namespace {

// An empty list gives an empty string, and two names come out as "a,b". Comparing the whole joined
// list lets one check show both that a file is there and that nothing else is.
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

} // namespace

// The steps build on each other: the path is read while missing, created, read back, then replaced
// with a stale temporary file lying beside it.
RIMBOTA_TEST(ReplacesAtomicallyAndLeavesNothingBeside) {
    TempFolder dir;
    const auto files = rimbota::CreateSystemFileSystem();
    const std::string path = dir.File("Rimbota.ini");
    std::string content;
    std::string why;
    CHECK(files->ReadWholeFile(path, content, why) == rimbota::ReadResult::Missing);
    CHECK(files->ReplaceFile(path, "[A]\r\nk=1\r\n"));
    CHECK(files->ReadWholeFile(path, content, why) == rimbota::ReadResult::Read);
    CHECK_EQ(content, std::string("[A]\r\nk=1\r\n"));
    // A replacement over an existing file, and one over a stale temporary
    // file of a writer that died.
    WriteBytes(dir.File("Rimbota.ini.rimbota-tmp-99999"), "half");
    // The explicit length carries the bytes past the NUL, where a plain literal would end at
    // "k=2". File content has to be handled by length, not as a C string.
    CHECK(files->ReplaceFile(path, std::string("[A]\r\nk=2\0x\r\n", 11)));
    CHECK_EQ(ReadBytes(path), std::string("[A]\r\nk=2\0x\r\n", 11));
    // The listing proves two things at once: the replacement's own temporary file is gone, and so
    // is the stale one planted above.
    CHECK_EQ(Joined(dir.Names()), std::string("Rimbota.ini"));
}

// Two results are kept apart here: Failed comes with a reason in words, while Missing covers a
// file, or its whole folder, that is not there.
RIMBOTA_TEST(RefusesWhatIsNoSettingsFile) {
    TempFolder dir;
    const auto files = rimbota::CreateSystemFileSystem();
    // The text is filled beforehand so that the check below can tell a read that empties it on
    // failure from one that leaves it alone.
    std::string content = "stale";
    std::string why;
    CHECK(files->ReadWholeFile(dir.Path(), content, why) == rimbota::ReadResult::Failed);
    CHECK_EQ(why, std::string("it is a folder"));
    CHECK(content.empty());

    const std::string big = dir.File("big.ini");
    // The comma operator creates the empty file before resize_file runs, which needs an existing
    // one. The size is exactly the limit, so this tests the boundary: a file of
    // kMaxSettingsFileSize bytes is already too large.
    std::filesystem::resize_file((WriteBytes(big, ""), FsPath(big)), rimbota::kMaxSettingsFileSize);
    CHECK(files->ReadWholeFile(big, content, why) == rimbota::ReadResult::Failed);
    CHECK_EQ(why, std::string("it is 16 MiB or larger"));

    CHECK(files->ReadWholeFile(dir.File("missing/Rimbota.ini"), content, why) ==
          rimbota::ReadResult::Missing);
    // Replacing does not create the missing folder by itself; it reports failure.
    CHECK(!files->ReplaceFile(dir.File("missing/Rimbota.ini"), "x"));
}

RIMBOTA_TEST(ReadOnlyFileStaysAsItWas) {
    TempFolder dir;
    const auto files = rimbota::CreateSystemFileSystem();
    const std::string path = dir.File("Rimbota.ini");
    WriteBytes(path, "[Samsung_TV]\r\nRemoteHost=10.0.0.1\r\n");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces. An
    // atomic replacement therefore does not fail by itself on a read-only file, and this test
    // holds it to refusing.
    std::filesystem::permissions(FsPath(path),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    CHECK(!files->ReplaceFile(path, "new"));
    CHECK_EQ(ReadBytes(path), std::string("[Samsung_TV]\r\nRemoteHost=10.0.0.1\r\n"));
    rimbota::Settings settings(path);
    bool refused = false;
    try {
        // The same refusal seen one layer up: the false from ReplaceFile has to reach the caller
        // as an exception, not as a silently lost setting.
        rimbota::WriteTvHost(settings, "127.0.0.1");
    } catch (const rimbota::SettingsWriteError&) {
        refused = true;
    }
    CHECK(refused);
    CHECK_EQ(Joined(dir.Names()), std::string("Rimbota.ini"));
}

RIMBOTA_TEST(WritersTakeTurns) {
    TempFolder dir;
    const std::string path = dir.File("Rimbota.ini");
    const auto files = rimbota::CreateSystemFileSystem();
    std::string why;
    // A wait of zero asks for the lock without waiting. The returned object is the lock: it is
    // held for as long as that object lives.
    auto held = files->LockForWriting(path, std::chrono::milliseconds(0), why);
    CHECK(held != nullptr);
    // Another writer (a thread of its own, as a lock may be its owner's
    // again) waits in vain while it is held, and gets it once it is let go.
    auto tryFromAnother = [&path](std::chrono::milliseconds wait) {
        bool got = false;
        // The lock won here is a temporary, released at the end of the statement, so a successful
        // try does not block later ones. The join comes before got is read, so the two threads do
        // not race on it.
        std::thread([&] {
            std::string whyNot;
            got = rimbota::CreateSystemFileSystem()->LockForWriting(path, wait, whyNot) != nullptr;
        }).join();
        return got;
    };
    CHECK(!tryFromAnother(std::chrono::milliseconds(50)));
    held.reset();
    CHECK(tryFromAnother(std::chrono::milliseconds(0)));
    // No lock where the folder is missing; and the lock left no file behind.
    CHECK(files->LockForWriting(dir.File("missing/Rimbota.ini"), std::chrono::milliseconds(0),
                                why) == nullptr);
    CHECK(!why.empty());
    // No settings file was ever written in this test, so the folder must be quite empty.
    CHECK(dir.Names().empty());
}

// The key writer w writes in its i-th turn.
std::string Key(int w, int i) {
    // Writer 2 in turn 7 gives "k2_7". The underscore keeps keys distinct if the counts grow:
    // without it, writer 1 in turn 11 and writer 11 in turn 1 would share "k111".
    std::string key = "k";
    key += std::to_string(w);
    key += '_';
    key += std::to_string(i);
    return key;
}

// Setting one key means reading the file, changing it and replacing it whole. Unless that runs
// under one lock, a writer could put back an older copy and drop a key another had just added.
RIMBOTA_TEST(ManyWritersLoseNothing) {
    TempFolder dir;
    const std::string path = dir.File("Rimbota.ini");
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&path, w] {
            // Each thread has its own Settings object, so the writers share nothing but the file.
            rimbota::Settings settings(path);
            for (int i = 0; i < 10; ++i)
                settings.WriteSetting("S", Key(w, i), std::to_string(i));
        });
    for (std::thread& t : writers)
        t.join();
    rimbota::Settings settings(path);
    // All 4 x 10 = 40 keys must be there with their own values; a lost one reads as "lost".
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 10; ++i)
            CHECK_EQ(settings.ReadSetting("S", Key(w, i), "lost"), std::to_string(i));
    CHECK_EQ(Joined(dir.Names()), std::string("Rimbota.ini"));
}

RIMBOTA_TEST(FoldersAndNamesBeyondAscii) {
    TempFolder dir;
    const auto files = rimbota::CreateSystemFileSystem();
    // The names are UTF-8 bytes, and two nested levels are missing, so MakeFolders has to create
    // both.
    const std::string folder = dir.Path() + "/R\xC3\xA9glages/\xE3\x83\x86\xE3\x83\xAC\xE3\x83\x93";
    CHECK(files->MakeFolders(folder));
    CHECK(files->MakeFolders(folder)); // already there
    CHECK(std::filesystem::is_directory(FsPath(folder)));
    CHECK(files->IsWritableFolder(folder));
    CHECK(!files->IsWritableFolder(folder + "/missing"));

    rimbota::Settings settings(folder + "/Rimbota.ini");
    rimbota::WriteTvHost(settings, "127.0.0.1");
    rimbota::WritePcName(settings, "Salon \xC3\xA9t\xC3\xA9");
    // The exact bytes show the sections in the order they were first written, CR LF line ends, and
    // the name stored as the UTF-8 it was given.
    CHECK_EQ(ReadBytes(folder + "/Rimbota.ini"),
             std::string("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n[Remote_PC]\r\n"
                         "RemoteName=Salon \xC3\xA9t\xC3\xA9\r\n"));
    CHECK_EQ(settings.ReadSetting("remote_pc", "remotename", ""),
             std::string("Salon \xC3\xA9t\xC3\xA9"));
    // The probe of the writable check left nothing.
    CHECK_EQ(Joined(rimbota::check::NamesIn(folder)), std::string("Rimbota.ini"));
}

RIMBOTA_TEST(BackslashesSeparateFoldersWhereTheSystemSaysSo) {
    if (std::filesystem::path::preferred_separator != '\\')
        SKIP("'\\' is a character of names here");
    TempFolder dir;
    std::string path = dir.File("sub/Rimbota.ini");
    std::replace(path.begin(), path.end(), '/', '\\');
    rimbota::Settings settings(path);
    // The folder "sub" does not exist yet, so the write has to create it, working out the parent
    // from a path that holds only backslashes.
    settings.MakeFolderOnWrite(true);
    rimbota::WriteTvHost(settings, "127.0.0.1");
    CHECK_EQ(rimbota::TvHost(settings), std::string("127.0.0.1"));
    CHECK_EQ(Joined(rimbota::check::NamesIn(dir.Path() + "/sub")), std::string("Rimbota.ini"));
}

RIMBOTA_TEST(KnowsWhereItRuns) {
    const auto files = rimbota::CreateSystemFileSystem();
    const std::string exe = files->ExecutablePath();
    // This ties the test to the name of its executable: building it under another name makes the
    // check fail.
    CHECK(exe.find("test_system_files") != std::string::npos);
    CHECK(files->Exists(exe));
    CHECK_EQ(exe.find('\\'), std::string::npos);
    const std::string folder = rimbota::ProgramFolder(*files);
    // The folder keeps its trailing slash, so a file name can be appended directly, and it must be
    // an exact prefix of the executable's path.
    CHECK_EQ(folder.back(), '/');
    CHECK_EQ(exe.compare(0, folder.size(), folder), 0);
}

RIMBOTA_TEST_MAIN()
