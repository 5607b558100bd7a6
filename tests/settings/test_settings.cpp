/*
 * Checks how settings in an INI file are read, written and located. The table tests build a
 * Settings on a file in a temporary folder, call ReadSetting or WriteSetting, and compare the
 * value returned or the bytes left on disk. Other tests put a recording file system underneath, so
 * that failures can be switched on and the order of locking, reading and replacing can be
 * compared. The location tests go from plain facts to a path, then through LocateSettings, whose
 * result also says whether the folder has to be made on the first write.
 */
#include "settings/file_system.h"
#include "settings/ini_text.h"
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "testing/files.h"
#include "testing/recording_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace rimbota;

namespace {

using test::ReadFile;
using test::WriteFile;

} // namespace

// Tests that write a file do so in a temporary folder or an in-memory file system of their own, so
// none depends on what another left behind.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // A row gives the file's bytes, the section and key asked for, the default passed in, and the
    // value expected back. Where the expected value equals the default, the lookup is meant to
    // find nothing.
    void read_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("expected");
        const QByteArray tv = "[Samsung_TV]\r\nRemoteHost=10.0.0.5\r\n";
        QTest::newRow("present") << tv << "Samsung_TV"
                                 << "RemoteHost"
                                 << "x"
                                 << "10.0.0.5";
        QTest::newRow("other letter case")
            << QByteArray("[samsung_tv]\nREMOTEHOST=a\n") << "Samsung_TV"
            << "RemoteHost"
            << "x"
            << "a";
        QTest::newRow("missing key gives default") << tv << "Samsung_TV"
                                                   << "RemotePort"
                                                   << "55000"
                                                   << "55000";
        QTest::newRow("missing section") << tv << "Remote_PC"
                                         << "RemoteHost"
                                         << "d"
                                         << "d";
        // Trailing blanks are cut from the default as well as from values in the file, so a
        // default of one blank comes back empty. Leading blanks of the default stay, as the next
        // row shows.
        QTest::newRow("default loses trailing blanks") << tv << "Samsung_TV"
                                                       << "Model"
                                                       << " "
                                                       << "";
        QTest::newRow("default keeps leading blanks") << tv << "Samsung_TV"
                                                      << "Model"
                                                      << "  a  "
                                                      << "  a";
        // A key with nothing after the equals sign is present, so the empty value wins over the
        // default. This is how a setting can be blanked on purpose.
        QTest::newRow("present but empty")
            << QByteArray("[Samsung_TV]\r\nRemoteHost=\r\n") << "Samsung_TV"
            << "RemoteHost"
            << "192.168.1.33"
            << "";
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ Samsung_TV ]  \n  RemotePort  =  55001  \n") << "Samsung_TV"
            << "RemotePort"
            << ""
            << "55001";
        // Blanks outside the quotes are dropped and those inside are kept, so quoting is the way
        // to store a value that begins or ends with a blank.
        QTest::newRow("double quotes removed") << QByteArray("[s]\nk=\" a b \"\n") << "s"
                                               << "k"
                                               << ""
                                               << " a b ";
        QTest::newRow("single quotes removed") << QByteArray("[s]\nk='x'\n") << "s"
                                               << "k"
                                               << ""
                                               << "x";
        // Quotes come off just as a matching pair. Here a double quote opens and a single quote
        // closes, so both remain part of the value.
        QTest::newRow("unmatched quotes kept") << QByteArray("[s]\nk=\"x'\n") << "s"
                                               << "k"
                                               << ""
                                               << "\"x'";
        QTest::newRow("first duplicate key wins") << QByteArray("[s]\nk=1\nk=2\n") << "s"
                                                  << "k"
                                                  << ""
                                                  << "1";
        // [s] and [S] are the same section, and the search stays in the first one. That one has no
        // k, so the default comes back although the second has k=2.
        QTest::newRow("first duplicate section wins")
            << QByteArray("[s]\na=1\n[t]\n[S]\nk=2\n") << "s"
            << "k"
            << "d"
            << "d";
        QTest::newRow("CR line ends") << QByteArray("[s]\rk=cr\r") << "s"
                                      << "k"
                                      << ""
                                      << "cr";
        QTest::newRow("no final newline") << QByteArray("[s]\nk=end") << "s"
                                          << "k"
                                          << ""
                                          << "end";
        QTest::newRow("equals sign in value") << QByteArray("[s]\nk=a=b\n") << "s"
                                              << "k"
                                              << ""
                                              << "a=b";
        QTest::newRow("key before any section ignored") << QByteArray("k=0\n[s]\n") << "s"
                                                        << "k"
                                                        << "d"
                                                        << "d";
        // A line without an equals sign and a line starting with a semicolon are passed over
        // without ending the section, so the k after them is still found.
        QTest::newRow("junk lines ignored") << QByteArray("[s]\njunk\n;k=c\nk=v\n") << "s"
                                            << "k"
                                            << ""
                                            << "v";
        // The three bytes of the mark stand before the bracket. If they were not skipped, the
        // first line would not count as a section header and the default would come back.
        QTest::newRow("byte-order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[Samsung_TV]\r\nRemoteHost=10.0.0.7\r\n") << "Samsung_TV"
            << "RemoteHost"
            << "192.168.1.33"
            << "10.0.0.7";
        QTest::newRow("no file") << QByteArray() << "Samsung_TV"
                                 << "RemoteHost"
                                 << "192.168.1.33"
                                 << "192.168.1.33";
    }
    void read() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, def);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        // An empty file column means that no file is made at all, which is what the "no file" row
        // relies on.
        if (!file.isEmpty())
            WriteFile(path, file);
        const Settings settings(path.toStdString());
        QCOMPARE(QString::fromStdString(settings.ReadSetting(section.toStdString(),
                                                             key.toStdString(), def.toStdString())),
                 expected);
    }

    // Reading every section in one pass gives what reading each key gives:
    // letter case, duplicates (the first wins), quotes, blanks, a byte-order
    // mark, and keys before the first section.
    void allSectionsInOnePassAgreeWithKeyReads() {
        // The second [samsung_tv den] holds a RemotePort that must not be added to the first
        // section of that name, and the commented header must not start a section. The last
        // section has an empty RemoteHost, which has to stay different from a missing one. Line
        // ends are mixed on purpose.
        const std::string text = "\xEF\xBB\xBF"
                                 "stray=1\r\n"
                                 "[Samsung_TV Den]\r\nRemoteHost = \"10.0.0.1\"\r\nremotehost=2\r\n"
                                 "; [Samsung_TV Fake]\r\n"
                                 "[samsung_tv den]\r\nRemotePort=9\r\n"
                                 "[Other]\r\nRemoteHost=x\r\n"
                                 "  [Samsung_TV Kitchen]  \nRemotePort='8'\n"
                                 "[Samsung_TV]\r\nRemoteHost=\r\n";
        const std::vector<std::string_view> keys{"RemoteHost", "RemotePort"};
        // An empty prefix lets through every section. The prefix used at the end finishes with a
        // blank, so it takes in Den and Kitchen but leaves out the plain [Samsung_TV], which gives
        // 2.
        const std::vector<IniSectionValues> all = ReadIniSections(text, "", keys);
        QStringList names;
        for (const IniSectionValues& section : all) {
            names << QString::fromStdString(section.name);
            // The values stand in the order of the keys asked for, so values[k] belongs to
            // keys[k]. FindIniValue is the yardstick, being the lookup for a single key.
            for (std::size_t k = 0; k < keys.size(); ++k)
                QCOMPARE(section.values[k], FindIniValue(text, section.name, keys[k]));
        }
        // Four names come from five headers: the repeated Den section is reported once, spelled as
        // it first appears, and the order is that of the file.
        QCOMPARE(names,
                 (QStringList{"Samsung_TV Den", "Other", "Samsung_TV Kitchen", "Samsung_TV"}));
        QCOMPARE(QString::fromStdString(IniSectionNames(text)[0]), "Samsung_TV Den");
        // With a prefix, only the named TVs (in any letter case).
        QCOMPARE(ReadIniSections(text, "SAMSUNG_TV ", keys).size(), std::size_t(2));
    }

    // A value of 3000 characters comes back as its first 2047, without an error. The file itself
    // is not touched by this.
    void longValueIsCut() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        WriteFile(path, "[s]\r\nk=" + QByteArray(3000, 'v') + "\r\n");
        QCOMPARE(Settings(path.toStdString()).ReadSetting("s", "k", "").size(), std::size_t(2047));
    }

    // A row gives the file before, the setting to write, and the exact bytes expected after.
    // Comparing whole files shows that comments, blank lines and other sections come through a
    // write unchanged.
    void write_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << "Samsung_TV"
                                  << "RemoteHost"
                                  << "10.0.0.5"
                                  << QByteArray("[Samsung_TV]\r\nRemoteHost=10.0.0.5\r\n");
        const QByteArray two =
            "; mine\r\n[Samsung_TV]\r\nRemoteHost=1\r\n\r\n[Remote_PC]\r\nRemoteMac=m\r\n";
        // The names are asked for in lower case but stay in the file as they were first spelled.
        // Only the value on that line changes.
        QTest::newRow("replace in place")
            << two << "samsung_tv"
            << "remotehost"
            << "2"
            << QByteArray(
                   "; mine\r\n[Samsung_TV]\r\nRemoteHost=2\r\n\r\n[Remote_PC]\r\nRemoteMac=m\r\n");
        QTest::newRow("new key after last key of section")
            << two << "Samsung_TV"
            << "RemotePort"
            << "55000"
            << QByteArray("; "
                          "mine\r\n[Samsung_TV]\r\nRemoteHost=1\r\nRemotePort=55000\r\n\r\n[Remote_"
                          "PC]\r\nRemoteMac=m\r\n");
        // The new line goes after the last line of the section that is not blank, even if that is
        // a comment or junk. The empty line therefore keeps separating the two sections, and "a =
        // 1" keeps its spacing.
        QTest::newRow("new key after the comments of its section, before its blank lines")
            << QByteArray("[s]\r\na = 1\r\n; note\r\njunk\r\n\r\n[t]\r\n") << "s"
            << "b"
            << "2" << QByteArray("[s]\r\na = 1\r\n; note\r\njunk\r\nb=2\r\n\r\n[t]\r\n");
        QTest::newRow("new section at the end") << two << "Extra"
                                                << "k"
                                                << "v" << two + "[Extra]\r\nk=v\r\n";
        // The blanks reach the file, but reading takes them off again, so this row reads back as
        // "v".
        QTest::newRow("blanks written as typed") << QByteArray("[s]\r\n") << "s"
                                                 << "k"
                                                 << "  v  " << QByteArray("[s]\r\nk=  v  \r\n");
        QTest::newRow("empty value") << QByteArray("[s]\r\nk=old\r\n") << "s"
                                     << "k"
                                     << "" << QByteArray("[s]\r\nk=\r\n");
        // The rewritten line gets CR LF while the untouched one keeps its LF. The file ends up
        // with mixed line ends, which reading accepts.
        QTest::newRow("LF file keeps its other lines") << QByteArray("[s]\na=1\nb=2\n") << "s"
                                                       << "a"
                                                       << "9" << QByteArray("[s]\na=9\r\nb=2\n");
        // The last line has to be ended before anything is added. Otherwise the result would be
        // "a=1b=2", a single key with a wrong value.
        QTest::newRow("missing final newline") << QByteArray("[s]\na=1") << "s"
                                               << "b"
                                               << "2" << QByteArray("[s]\na=1\r\nb=2\r\n");
        QTest::newRow("new section after a file without final newline")
            << QByteArray("x") << "s"
            << "k"
            << "v" << QByteArray("x\r\n[s]\r\nk=v\r\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\n") << "s"
                                              << "k"
                                              << "2" << QByteArray("\xEF\xBB\xBF[s]\r\nk=2\r\n");
        // A file holding just the mark has no unfinished line, so no line break goes between the
        // mark and the new header. The mark has to remain the first three bytes.
        QTest::newRow("byte-order mark alone, new section after it")
            << QByteArray("\xEF\xBB\xBF") << "s"
            << "k"
            << "v" << QByteArray("\xEF\xBB\xBF[s]\r\nk=v\r\n");
        // Reading takes the first of two equal keys, so the write has to change that one. Changing
        // the second would leave the old value in force.
        QTest::newRow("first of duplicate keys replaced")
            << QByteArray("[s]\r\nk=1\r\nk=2\r\n") << "s"
            << "k"
            << "3" << QByteArray("[s]\r\nk=3\r\nk=2\r\n");
        // The same holds for sections: a key added to the second [s] would not be found by a later
        // read.
        QTest::newRow("first of duplicate sections gets the key")
            << QByteArray("[s]\r\na=1\r\n[s]\r\n") << "s"
            << "b"
            << "2" << QByteArray("[s]\r\na=1\r\nb=2\r\n[s]\r\n");
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        // An empty before column leaves the file missing, so the "new file" row also checks that a
        // write creates it.
        if (!before.isEmpty())
            WriteFile(path, before);
        const Settings settings(path.toStdString());
        settings.WriteSetting(section.toStdString(), key.toStdString(), value.toStdString());
        QCOMPARE(ReadFile(path), after);
        // Reads the value back through the same object. The default "?" would show up if the key
        // were not found, and trimmed() allows for the blanks that reading removes.
        QCOMPARE(QString::fromStdString(
                     settings.ReadSetting(section.toStdString(), key.toStdString(), "?")),
                 value.trimmed());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{"Rimbota.ini"}); // no temp left
    }

    // Written as it stands, the first value would put "[Evil]" on a line of its own and so start a
    // new section. The NUL row needs its length of 3, because the literal would otherwise end at
    // the NUL.
    void lineBreakOrNulInValueIsRefused_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("LF") << QByteArray("a\n[Evil]");
        QTest::newRow("CR") << QByteArray("a\rb");
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
    }
    void lineBreakOrNulInValueIsRefused() {
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        WriteFile(path, "[s]\r\nk=old\r\n");
        const Settings settings(path.toStdString());
        // The exception has to name the key, so that the user can be told which setting was
        // refused. The file is compared afterwards to show that the refusal comes before any
        // change.
        try {
            settings.WriteSetting("s", "RemoteHost", value.toStdString());
            QFAIL("value accepted");
        } catch (const SettingsValueError& e) {
            QVERIFY(QString(e.what()).contains("RemoteHost"));
        }
        QCOMPARE(ReadFile(path), QByteArray("[s]\r\nk=old\r\n"));
    }

    void failedWriteRaisesAndKeepsFile() {
        QTemporaryDir dir;
        // A folder where the file should be: nothing can replace it.
        const QString blocked = dir.filePath("Rimbota.ini");
        // A folder in the file's place makes the write fail for root too, which permission bits
        // would not.
        QVERIFY(QDir().mkdir(blocked));
        try {
            Settings(blocked.toStdString()).WriteSetting("s", "k", "v");
            QFAIL("no error raised");
        } catch (const SettingsWriteError& e) {
            QCOMPARE(QString(e.what()), "Unable to write to " + blocked);
        }
        // A folder that does not exist.
        const QString missing = dir.filePath("nowhere/Rimbota.ini");
        // The folder is not made here, because making it has to be asked for with
        // MakeFolderOnWrite.
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError,
                                 Settings(missing.toStdString()).WriteSetting("s", "k", "v"));
        // Counts files only, so the folder made above does not show up. An empty list means that
        // neither failed write left a file in this folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // A link to the settings stays a link; the file it names is written.
    void symbolicLinkIsFollowed() {
        QTemporaryDir dir;
        const QString target = dir.filePath("dotfiles/Rimbota.ini");
        QDir().mkpath(dir.filePath("dotfiles"));
        WriteFile(target, "[s]\r\nk=1\r\n");
        const QString link = dir.filePath("Rimbota.ini");
        QVERIFY(QFile::link(target, link));
        // Putting a new file at the link's own path would replace the link, and the file in
        // dotfiles would keep the old value. Both are checked: the link is still a link, and its
        // target has the new value.
        Settings(link.toStdString()).WriteSetting("s", "k", "2");
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadFile(target), QByteArray("[s]\r\nk=2\r\n"));
    }

    // A file that is there but cannot be read is not written over.
    void unreadableFileIsNotWrittenOver() {
        // Permission bits do not hold root back, so the file could not be made unreadable.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        WriteFile(path, "[s]\r\nk=1\r\nother=keep\r\n");
        // Write permission alone remains. If a failed read were taken for an empty file, the write
        // would go ahead and "other=keep" would be lost.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError,
                                 Settings(path.toStdString()).WriteSetting("s", "k", "2"));
        // Reading is allowed again so that the test itself can look at the contents.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(ReadFile(path), QByteArray("[s]\r\nk=1\r\nother=keep\r\n"));
    }

    // A row sets the facts the choice depends on. A program that is not installed uses its own
    // folder if the file is there already or the folder is writable. Otherwise an absolute XDG
    // folder comes first, then .config under the home folder. With neither, an installed program
    // gets an empty path and any other falls back to its own folder.
    void location_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("fileBeside");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        const QString beside = "/srv/rimbota/Rimbota.ini";
        const QString ann = "/home/ann/.config/Rimbota/Rimbota.ini";
        QTest::newRow("writable program folder") << false << false << true << "/x/cfg"
                                                 << "/home/ann" << beside;
        QTest::newRow("file already beside, read-only folder") << false << true << false << "/x/cfg"
                                                               << "/home/ann" << beside;
        QTest::newRow("read-only folder, XDG set") << false << false << false << "/x/cfg"
                                                   << "/home/ann"
                                                   << "/x/cfg/Rimbota/Rimbota.ini";
        QTest::newRow("read-only folder, XDG unset") << false << false << false << ""
                                                     << "/home/ann" << ann;
        // "cfg" does not start with a slash, so its meaning would depend on the current folder. It
        // is treated as if it were unset.
        QTest::newRow("relative XDG is ignored") << false << false << false << "cfg"
                                                 << "/home/ann" << ann;
        QTest::newRow("no home at all: beside") << false << false << false << ""
                                                << "" << beside;
        // An installed program never keeps its settings beside itself.
        QTest::newRow("installed, writable folder (root)") << true << false << true << ""
                                                           << "/root"
                                                           << "/root/.config/Rimbota/Rimbota.ini";
        QTest::newRow("installed, file beside") << true << true << true << ""
                                                << "/home/ann" << ann;
        QTest::newRow("installed, XDG set") << true << false << false << "/x/cfg"
                                            << "/home/ann"
                                            << "/x/cfg/Rimbota/Rimbota.ini";
        // The empty path means that there is no place for the settings, even though the program
        // folder is writable.
        QTest::newRow("installed, no home: none") << true << false << true << ""
                                                  << ""
                                                  << "";
    }
    void location() {
        QFETCH(bool, installed);
        QFETCH(bool, fileBeside);
        QFETCH(bool, writable);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        // The facts are plain data, so the choice can be tested without touching the disk or the
        // environment. The program folder ends with a slash, as ProgramFolder returns it.
        LocationFacts facts;
        facts.programFolder = "/srv/rimbota/";
        facts.installed = installed;
        facts.fileBesideProgram = fileBeside;
        facts.programFolderWritable = writable;
        facts.xdgConfigHome = xdg.toStdString();
        facts.home = home.toStdString();
        QCOMPARE(QString::fromStdString(ChooseSettingsPath(facts)), expected);
    }

    // The folders are compared with the fixed install places and with the prefix "/srv/apps/" that
    // the test passes in.
    void installedFolders_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("installed");
        QTest::newRow("/usr/bin") << "/usr/bin/" << true;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin/" << true;
        QTest::newRow("/opt") << "/opt/rimbota/bin/" << true;
        QTest::newRow("the install prefix") << "/srv/apps/bin/" << true;
        QTest::newRow("a build tree") << "/home/ann/rimbota/build/bin/" << false;
        // "/usrx/bin/" shares its first four characters with "/usr/bin/", so the comparison has to
        // include the slash after "/usr".
        QTest::newRow("only like /usr") << "/usrx/bin/" << false;
        QTest::newRow("the prefix itself is no program folder") << "/srv/apps" << false;
    }
    void installedFolders() {
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        QCOMPARE(IsInstalledFolder(folder.toStdString(), "/srv/apps/"), installed);
    }

    // The same rule on real folders: a program in a folder this user cannot
    // write keeps its settings in the configuration folder.
    void locationOnThisMachine() {
        // Uses the real file system and the folder of the test program itself. That folder has to
        // be writable for the expected path to lie beside the program, hence the skip below.
        const std::unique_ptr<FileSystem> files = CreateSystemFileSystem();
        const QString folder = QString::fromStdString(ProgramFolder(*files));
        if (!QFileInfo(folder).isWritable())
            QSKIP("the test program's folder is read-only here");
        QCOMPARE(QString::fromStdString(SettingsPath(*files)), folder + "Rimbota.ini");
    }

    // The rules above the operating system, on files held in memory: what is
    // read and replaced, and when nothing may be written.
    void rulesOverTheFileSeam() {
        // Shared with Settings, so the test can change the files and switch failures on while the
        // object is in use.
        auto files = std::make_shared<test::RecordingFileSystem>();
        const std::string path = "/home/ann/.config/Rimbota/Rimbota.ini";
        const Settings s(path, files);
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemotePort", "55000 "), std::string("55000"));
        s.WriteSetting("Samsung_TV", "RemoteHost", "127.0.0.1");
        QCOMPARE(files->files[path], std::string("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n"));
        // The first read belongs to ReadSetting. The write takes the lock before it reads, so that
        // the contents it changes cannot be replaced by another writer between its read and its
        // replace.
        QCOMPARE(files->calls, (std::vector<std::string>{"read " + path, "lock " + path,
                                                         "read " + path, "replace " + path}));

        files->replaceWorks = false;
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError, s.WriteSetting("Samsung_TV", "Model", "x"));
        files->replaceWorks = true;
        files->unreadable.insert(path);
        files->calls.clear();
        // A read hides the trouble and gives the default, while a write has to raise, since it
        // cannot know what it would overwrite. The calls end at the second read, with no replace.
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemoteHost", "192.168.1.33"),
                 std::string("192.168.1.33"));
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError, s.WriteSetting("Samsung_TV", "Model", "x"));
        QCOMPARE(files->calls,
                 (std::vector<std::string>{"read " + path, "lock " + path, "read " + path}));
        QCOMPARE(s.ReadProblem(), std::optional<std::string>("unreadable"));

        // Another writer that never lets go: the write fails without reading.
        files->unreadable.clear();
        files->lockWorks = false;
        files->calls.clear();
        QVERIFY_THROWS_EXCEPTION(SettingsWriteError, s.WriteSetting("Samsung_TV", "Model", "x"));
        // Nothing follows the failed lock, so the file is neither read nor replaced.
        QCOMPARE(files->calls, std::vector<std::string>{"lock " + path});
        QCOMPARE(s.ReadProblem(), std::nullopt);
    }

    // Working out the place creates nothing; the first write makes the
    // configuration folder.
    void locationOverTheFileSeam() {
        auto files = std::make_shared<test::RecordingFileSystem>();
        files->executable = "/home/ann/rimbota/rimbota"; // a copy of one's own
        // LocateSettings takes this from the environment of the process, not from the recording
        // file system, so it is set for real and removed again at the end.
        setenv("XDG_CONFIG_HOME", "/home/ann/.cfg", 1);
        const SettingsLocation where = LocateSettings(*files);
        QCOMPARE(where.path, std::string("/home/ann/.cfg/Rimbota/Rimbota.ini"));
        QVERIFY(where.inConfigFolder);
        // Finding the path must not leave folders behind for a user who never changes a setting.
        QVERIFY(files->calls.empty());
        Settings s(where.path, files);
        // Has to come before the write. LocateSettings reports that the path lies in the
        // configuration folder, and the caller passes that on.
        s.MakeFolderOnWrite(where.inConfigFolder);
        s.WriteSetting("Samsung_TV", "RemoteHost", "127.0.0.1");
        // The folder comes first because the locking and replacing that follow need it to exist.
        QCOMPARE(files->calls.front(), std::string("mkdir /home/ann/.cfg/Rimbota"));

        // With its own folder now writable, the same program gets a path beside itself, although a
        // settings file already exists in the configuration folder.
        files->writableFolders.insert("/home/ann/rimbota");
        QCOMPARE(LocateSettings(*files).path, std::string("/home/ann/rimbota/Rimbota.ini"));
        QVERIFY(!LocateSettings(*files).inConfigFolder);
        // Installed: never beside it, writable folder or not.
        files->executable = "/opt/rimbota/rimbota";
        files->writableFolders.insert("/opt/rimbota");
        // The XDG variable is still set, so the path is the same as the first one found.
        QCOMPARE(LocateSettings(*files).path, where.path);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Callers append "Rimbota.ini" directly to the folder, so a missing slash would give a wrong
    // file name. Canonical paths are compared because either side may reach the folder through a
    // symbolic link.
    void programFolderEndsWithSeparator() {
        const QString folder = QString::fromStdString(ProgramFolder(*CreateSystemFileSystem()));
        QVERIFY(folder.endsWith('/'));
        QCOMPARE(QDir(folder).canonicalPath(),
                 QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    }
};

// The QCoreApplication started here is also what gives applicationDirPath its answer in the test
// above.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
