// Our profile reader and writer against the platform's own profile functions
// (GetPrivateProfileStringA, WritePrivateProfileStringA), the behaviour the
// settings file format comes from. Every case runs through both on real
// files; values and resulting bytes are compared.
//
// Accepted differences, and only these:
//  - Values with CR, LF or NUL are refused (SettingsValueError, the file left
//    as it was), where the platform writes them raw and so adds lines.
//  - Our replacement is atomic (a new file renamed over the old one); the
//    platform rewrites the file in place. Not visible in the bytes.
//  - The platform under Wine rewrites the whole file in its own layout: CR LF
//    everywhere, no blank lines, no blanks around "=". We keep every line we
//    do not change byte for byte. So for files not already in that layout,
//    our result is compared after the platform has laid it out its way (a
//    write and removal of a section of its own), which must then match.
//  - A value given with blanks before it: the platform drops them when
//    writing, we write the value as given. Both read back without them.

#include "settings/file_system.h"
#include "settings/settings.h"
#include "tests/portable/check.h"
#include "tests/portable/temp_folder.h"

#include <windows.h>

using rimbota::check::ReadBytes;
using rimbota::check::Show;
using rimbota::check::TempFolder;
using rimbota::check::WriteBytes;

namespace {

// The platform's value, read with the remote's 2,048-byte buffer.
std::string PlatformRead(const std::string& path, const std::string& section,
                         const std::string& key, const std::string& def) {
    char buffer[2048] = {};
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer,
                                               sizeof buffer, path.c_str());
    return std::string(buffer, n);
}

void PlatformWrite(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    CHECK(::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()));
}

// The file as the platform lays it out when it writes it.
std::string PlatformLayout(const TempFolder& dir, const std::string& bytes) {
    static int serial = 0;
    const std::string path = dir.File("layout" + std::to_string(++serial) + ".ini");
    WriteBytes(path, bytes);
    PlatformWrite(path, "rimbota-layout", "k", "v");
    CHECK(::WritePrivateProfileStringA("rimbota-layout", nullptr, nullptr, path.c_str()));
    return ReadBytes(path);
}

std::string ReadCase() {
    static int serial = 0;
    return "read" + std::to_string(++serial) + ".ini";
}

} // namespace

RIMBOTA_TEST(ReadsAsThePlatformReads) {
    struct Row {
        const char* note;
        std::string file;
        const char* section;
        const char* key;
    };
    const std::string longValue(3000, 'a');
    const Row rows[] = {
        {"letter case and blanks around names", "[Samsung_TV]\r\nRemoteHost = 1.2.3.4 \r\n",
         "samsung_tv", " remotehost "},
        {"blanks inside the brackets, double quotes",
         "[ Samsung_TV ]\r\nRemoteHost=\"1.2.3.4\"\r\n", "Samsung_TV", "RemoteHost"},
        {"single quotes", "[S]\r\nk='x'\r\n", "S", "k"},
        {"one quote only", "[S]\r\nk=\"x\r\n", "S", "k"},
        {"quotes inside", "[S]\r\nk=\"x\" y\"\r\n", "S", "k"},
        {"duplicate sections: the first wins", "[S]\nk=1\n[S]\nk=2\n", "S", "k"},
        {"duplicate keys: the first wins", "[S]\nk=1\nk=2\n", "S", "k"},
        {"a comment line", "[S]\n;k=1\nk=2\n", "S", "k"},
        {"a key without =", "[S]\nk\n", "S", "k"},
        {"a missing section", "[T]\nk=1\n", "S", "k"},
        {"a missing key", "[S]\nj=1\n", "S", "k"},
        {"a missing file", "", "S", "k"},
        {"a byte-order mark", "\xEF\xBB\xBF[S]\nk=bom\n", "S", "k"},
        {"a value of 3,000 bytes", "[S]\r\nk=" + longValue + "\r\n", "S", "k"},
        {"a semicolon in a value", "[S]\nk=a;comment\n", "S", "k"},
        {"= in a value", "[S]\nk==v\n", "S", "k"},
        {"a header without ]", "[S\nk=v\n", "S", "k"},
        {"text after ]", "[S]x\nk=v\n", "S", "k"},
        {"lines that start with blanks", "  [S]\n  k=v\n", "S", "k"},
        {"an empty value", "[S]\nk=\n", "S", "k"},
        {"CR line ends", "[S]\rk=v\r", "S", "k"},
        {"no line end at the end", "[S]\nk=v", "S", "k"},
        {"tabs", "[S]\n\tk\t=\tv\t\n", "S", "k"},
        {"LF line ends", "[A]\nx=1\n[S]\nk=lf\n", "S", "k"},
    };
    TempFolder dir;
    for (const Row& row : rows) {
        rimbota::check::Row() = row.note;
        const std::string path = dir.File(ReadCase());
        if (row.file != "" || std::string(row.note) != "a missing file")
            WriteBytes(path, row.file);
        const rimbota::Settings ours(path);
        for (const char* def : {"DEF", "def with blanks  ", ""})
            CHECK_EQ(ours.ReadSetting(row.section, row.key, def),
                     PlatformRead(path, row.section, row.key, def));
    }
}

RIMBOTA_TEST(WritesAsThePlatformWrites) {
    struct Row {
        const char* note;
        std::string file;
        const char* section;
        const char* key;
        const char* value;
    };
    const Row rows[] = {
        {"a new file", "", "Samsung_TV", "RemoteHost", "127.0.0.1"},
        {"an existing key, in another letter case",
         "[Samsung_TV]\r\nRemoteHost=1.2.3.4\r\nRemotePort=55000\r\n", "samsung_tv", "remotehost",
         "127.0.0.1"},
        {"a new key in a section with comments and blank lines",
         "[A]\r\nx = 1\r\n; note\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3"},
        {"an existing key in a file with LF line ends", "[A]\nx=1\n[B]\ny=2\n", "B", "y", "4"},
        {"a new section", "[A]\r\nx=1\r\n", "C", "k", "v"},
        {"a byte-order mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2"},
        {"quotes in a value", "[A]\r\nx=1\r\n", "A", "x", "\"q\""},
        {"a new key before a blank line and the next section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=1\r\n",
         "A", "n", "new"},
        {"duplicate sections: the first is changed", "[A]\r\nx=1\r\n[A]\r\nx=2\r\n", "A", "x", "3"},
        {"no line end at the end", "[A]\r\nx=1", "A", "y", "2"},
        {"lines that are neither", "junk line\r\n[A]\r\nnoequals\r\nx=1\r\n", "A", "x", "2"},
        {"an empty value", "[A]\r\nx=1\r\n", "A", "x", ""},
        {"a value of 2,047 bytes", "[A]\r\nx=1\r\n", "A", "x", nullptr},
        {"a value with blanks after it", "[A]\r\nx=1\r\n", "A", "x", "spaced  "},
        {"blanks before a value", "[A]\r\nx=1\r\n", "A", "x", "  spaced"},
    };
    const std::string longValue(2047, 'v');
    TempFolder dir;
    int serial = 0;
    for (const Row& row : rows) {
        rimbota::check::Row() = row.note;
        const std::string value = row.value ? row.value : longValue;
        const std::string ours = dir.File("ours" + std::to_string(++serial) + ".ini");
        const std::string theirs = dir.File("theirs" + std::to_string(serial) + ".ini");
        if (!row.file.empty()) {
            WriteBytes(ours, row.file);
            WriteBytes(theirs, row.file);
        }
        rimbota::Settings(ours).WriteSetting(row.section, row.key, value);
        PlatformWrite(theirs, row.section, row.key, value);

        // Both files read the same, with either reader.
        for (const auto& [section, key] :
             {std::pair<std::string, std::string>{row.section, row.key}, {"A", "x"}, {"B", "y"}}) {
            const std::string expected = PlatformRead(theirs, section, key, "DEF");
            CHECK_EQ(PlatformRead(ours, section, key, "DEF"), expected);
            CHECK_EQ(rimbota::Settings(ours).ReadSetting(section, key, "DEF"), expected);
            CHECK_EQ(rimbota::Settings(theirs).ReadSetting(section, key, "DEF"), expected);
        }

        const std::string ourBytes = ReadBytes(ours);
        const std::string theirBytes = ReadBytes(theirs);
        if (std::string_view(row.value ? row.value : "").substr(0, 1) == " ") {
            // Blanks before a value: ours keeps them.
            CHECK_EQ(ourBytes, std::string("[A]\r\nx=") + value + "\r\n");
            continue;
        }
        // In the platform's own layout the bytes match at once; in any
        // other, once the platform has laid ours out too.
        if (PlatformLayout(dir, row.file) == row.file)
            CHECK_EQ(ourBytes, theirBytes);
        else
            CHECK_EQ(PlatformLayout(dir, ourBytes), theirBytes);
    }
}

RIMBOTA_TEST(RefusesValuesThatWouldAddLines) {
    const std::string file = "[Samsung_TV]\r\nRemoteHost=10.0.0.1\r\n";
    TempFolder dir;
    for (const std::string& value :
         {std::string("1.2.3.4\r\n[Evil]\r\nk=v"), std::string("a\nb"), std::string("a\0b", 3)}) {
        rimbota::check::Row() = Show(value);
        const std::string ours = dir.File("refused.ini");
        WriteBytes(ours, file);
        bool refused = false;
        try {
            rimbota::Settings(ours).WriteSetting("Samsung_TV", "RemoteHost", value);
        } catch (const rimbota::SettingsValueError&) {
            refused = true;
        }
        CHECK(refused);
        CHECK_EQ(ReadBytes(ours), file);
    }
    // The platform writes the line break raw: one more section in the file.
    const std::string theirs = dir.File("raw.ini");
    WriteBytes(theirs, file);
    PlatformWrite(theirs, "Samsung_TV", "RemoteHost", "1.2.3.4\r\n[Evil]\r\nk=v");
    CHECK_EQ(PlatformRead(theirs, "Evil", "k", "none"), std::string("v"));
}

RIMBOTA_TEST_MAIN()
