// Writes the seed corpora:   make_seeds FUZZ-CORPUS-FOLDER
#include "discovery/ssdp.h"
#include "remote/messages.h"
#include "remote/tv_answer.h"
#include "remote/ws_messages.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The temporary stream closes at the end of the statement, so the bytes are on their way to disk
// before the next seed. Binary mode keeps "\r\n" and lone "\n" as given on Windows too.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Packs one edit and the text it applies to into a single input: three fields, each ended by a
// NUL, then the file text, which runs to the end. Ini("S", "k", "", "") gives the five bytes S,
// NUL, k, NUL, NUL.
std::string Ini(const std::string& section, const std::string& key, const std::string& value,
                const std::string& file) {
    return section + '\0' + key + '\0' + value + '\0' + file;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    // The folders come first because an ofstream does not create missing ones; those already there
    // are left alone.
    for (const char* target : {"decoder", "answer", "ini", "ssdp", "description", "ws"})
        std::filesystem::create_directories(root / target);
    const rimbota::TIdentity id{"10.0.0.8", "00-1A-2B-3C-4D-5E", "LIVINGROOM  Tv Remote"};
    Write(root / "decoder/key", rimbota::BuildKeyMessage("KEY_POWEROFF", id));
    Write(root / "decoder/key_wire",
          rimbota::BuildKeyMessage("KEY_MUTE", {"1.2.3.4", "ab", "PC"}) + "\r\n");
    Write(root / "decoder/text", rimbota::BuildTextMessage("Hi", id));
    Write(root / "decoder/empty_values", rimbota::BuildKeyMessage("", {"", "", ""}));
    Write(root / "decoder/long_text", rimbota::BuildTextMessage(std::string(190, 'x'), id));
    Write(root / "decoder/junk", std::string("\x01\x02junk", 6));
    Write(root / "decoder/pairing", rimbota::BuildPairingMessage(id) + "\r\n");

    using namespace rimbota::tv_payload;
    Write(root / "answer/allowed", rimbota::BuildTvAnswer(kAllowed));
    // Two answers back to back in one input, as a stream may deliver them.
    Write(root / "answer/waiting_then_denied",
          rimbota::BuildTvAnswer(kWaiting) + rimbota::BuildTvAnswer(kDenied));
    Write(root / "answer/timed_out_cut", rimbota::BuildTvAnswer(kTimedOut) + "\x02\x0c");
    Write(root / "answer/unknown", rimbota::BuildTvAnswer("\x01\x02\x03"));

    namespace ssdp = rimbota::ssdp;
    Write(root / "ssdp/search", ssdp::BuildSearch(ssdp::kTvSearchTarget, 1));
    Write(root / "ssdp/answer",
          ssdp::BuildAnswer({"http://198.18.0.1:7676/d.xml", std::string(ssdp::kTvSearchTarget),
                             "uuid:1", "Linux UPnP/1.0", ""}));
    Write(root / "ssdp/bare_lf", "HTTP/1.1 200 OK\nLOCATION: http://a/\nST: x\n\n");
    // The token goes with an allowing event here; the ws target aborts when one comes with any
    // other kind.
    Write(root / "ws/connect",
          R"({"event":"ms.channel.connect","data":{"id":"x","token":"12345678"}})");
    Write(root / "ws/unauthorized", R"({"event":"ms.channel.unauthorized"})");
    Write(root / "ws/timeout", R"({"event":"ms.channel.timeOut"})");
    Write(root / "ws/client_connect", R"({"event":"ms.channel.clientConnect","data":{}})");
    Write(root / "ws/key", rimbota::WsKeyMessage("KEY_VOLUP"));
    // Non-ASCII text: the ws target wants a text's value back exactly, but not a key name's.
    Write(root / "ws/text", rimbota::WsTextMessage("Grüße"));
    Write(root / "ws/not_json", "<html>");
    Write(root / "description/tv",
          "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
          "<friendlyName>[TV] Living room</friendlyName><manufacturer>Samsung</manufacturer>"
          "<modelName>UE40D5500</modelName></device></root>");
    // The references stand for a line feed, a tab and é, so a decoded name would spread over two
    // lines.
    Write(root / "description/references",
          "<root><friendlyName>real&#10;6.6.6.6&#9;[TV] Fake&#xe9;</friendlyName></root>");
    // 255 letters and a three-byte character make 258 bytes, so a cut at 256 or 257 would split
    // the character.
    Write(root / "description/long",
          "<root><friendlyName>" + std::string(255, 'n') + "\xe2\x82\xac</friendlyName></root>");
    Write(root / "description/entity",
          "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><root><friendlyName>&a;</friendlyName></root>");

    const std::string remote =
        "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=55000\r\nModel=D5500\r\n"
        "[Remote_PC]\r\nRemoteHost=10.0.0.8\r\nRemoteMac=00-1A-2B-3C-4D-5E\r\nRemoteName=Den\r\n";
    Write(root / "ini/replace", Ini("Samsung_TV", "RemoteHost", "10.0.0.9", remote));
    // The section differs from the file's only in case, the key is absent, and the value has
    // blanks around it.
    Write(root / "ini/add_key",
          Ini("Samsung_TV", "RemotePort", " 55001 ", "[samsung_tv]\nremotehost=a\n\n; note\n"));
    Write(root / "ini/new_section", Ini("Remote_PC", "RemoteMac", "\"quoted\"", "x"));
    Write(root / "ini/empty_file", Ini("S", "k", "", ""));
    // Lone CRs end the lines, the key repeats within a section, and the section itself returns in
    // another case.
    Write(root / "ini/duplicates", Ini("s", "k", "v", "[s]\rk=1\rk=2\r[S]\rk=3"));
    // Text before any section, an unclosed header, a line without "=" and an empty key come before
    // the one matching line.
    Write(root / "ini/junk_lines",
          Ini("s", "k", "'v'", "junk\n[s\n[s]\nno equals\n=x\n k = old \n"));
    return 0;
}
