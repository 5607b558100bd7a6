/*
 * Turns SSDP datagrams into structs and structs into datagrams, without touching a socket. Both
 * parsers first pass the datagram through Split, which checks its shape as a whole and hands back
 * views into it; they then test the start line and headers of their own kind and copy what they
 * keep into strings. The builders write the same shape the other way, alive and byebye through one
 * shared helper. HttpDate works out the calendar by integer arithmetic alone. No call leaves state
 * behind for the next.
 */
#include "discovery/ssdp.h"

#include "base/numbers.h"
#include "base/text.h"

#include <vector>

namespace rimbota::ssdp {
namespace {

constexpr std::size_t kMaxHeaders = 32;

// Holds views into the datagram given to Split, so a Message must not outlive those bytes.
struct Message {
    std::string_view startLine;
    std::vector<std::pair<std::string_view, std::string_view>> headers;

    // When a header is repeated, the first one counts. A header that is there with no value gives
    // an empty view, not nullopt, which is why the parsers test ST for both.
    std::optional<std::string_view> Header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (SameAsciiName(n, name))
                return v;
        return std::nullopt;
    }
};

// Start line, "Name: value" lines, each ending in CR LF, then an empty line
// and nothing after it. Control characters other than tab are refused.
std::optional<Message> Split(std::string_view datagram) {
    if (datagram.size() > kMaxDatagram)
        return std::nullopt;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
    // 0x20 and be refused. CR and LF pass here and are judged line by line below.
    for (char c : datagram)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') ||
            c == 0x7F)
            return std::nullopt;
    Message m;
    bool first = true;
    for (;;) {
        const std::size_t end = datagram.find("\r\n");
        if (end == std::string_view::npos)
            return std::nullopt; // no final empty line
        const std::string_view line = datagram.substr(0, end);
        datagram.remove_prefix(end + 2);
        // The line was cut at the first CR LF, so a CR or LF still inside it stands alone, as in
        // "A: 1\nB: 2".
        if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos)
            return std::nullopt;
        if (first) {
            if (line.empty())
                return std::nullopt;
            m.startLine = line;
            first = false;
            continue;
        }
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        // The count is tested before adding: 32 headers pass, and a 33rd refuses the whole
        // datagram.
        if (colon == 0 || colon == std::string_view::npos || m.headers.size() == kMaxHeaders)
            return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        // Refuses "ST : x" and also a continuation line that starts with a blank.
        if (name.find_first_of(" \t") != std::string_view::npos)
            return std::nullopt;
        // For "EXT:" the substr starts exactly at the line's end, which is allowed and gives an
        // empty value.
        m.headers.emplace_back(name, TrimBlanks(line.substr(colon + 1)));
    }
    if (!datagram.empty())
        return std::nullopt; // SSDP datagrams carry no body
    return m;
}

} // namespace

std::string BuildSearch(std::string_view target, int mx) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: " + std::string(kGroup) + ":" + std::to_string(kPort) +
           "\r\nMAN: \"ssdp:discover\"\r\nMX: " + std::to_string(mx) +
           "\r\nST: " + std::string(target) + "\r\n\r\n";
}

std::string BuildUnicastSearch(std::string_view target, std::string_view host) {
    return Concat({"M-SEARCH * HTTP/1.1\r\nHOST: ", host, ":", std::to_string(kPort),
                   "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ", target, "\r\n\r\n"});
}

std::optional<Search> ParseSearch(std::string_view datagram) {
    const std::optional<Message> m = Split(datagram);
    if (!m || m->startLine != "M-SEARCH * HTTP/1.1")
        return std::nullopt;
    const auto man = m->Header("MAN");
    const auto st = m->Header("ST");
    const auto mx = m->Header("MX");
    const auto host = m->Header("HOST");
    if (!man || *man != "\"ssdp:discover\"" || !st || st->empty())
        return std::nullopt;
    const std::string groupHost = Concat({kGroup, ":", std::to_string(kPort)});
    // With no HOST the search is taken as sent to the group; a HOST of the group's address counts
    // with or without the port.
    const bool toGroup = !host || *host == groupHost || *host == kGroup;
    if (!mx && !toGroup)
        return Search{std::string(*st), 0, false};
    if (!mx)
        return std::nullopt;
    // One to three digits, 1 to 120.
    const std::optional<long> seconds =
        mx->size() <= 3 ? ParseDecimal(*mx, 1, 120) : std::optional<long>();
    // An MX that is present but bad refuses even a search sent to one device; "0005" already fails
    // on its length.
    if (!seconds)
        return std::nullopt;
    return Search{std::string(*st), static_cast<int>(*seconds), toGroup};
}

std::optional<Answer> ParseAnswer(std::string_view datagram) {
    const std::optional<Message> m = Split(datagram);
    if (!m || !(m->startLine == "HTTP/1.1 200 OK" || m->startLine == "HTTP/1.0 200 OK"))
        return std::nullopt;
    const auto location = m->Header("LOCATION");
    const auto st = m->Header("ST");
    if (!location || !st || st->empty() || location->size() > 2048 ||
        !SameAsciiName(location->substr(0, 7), "http://") || location->size() <= 7)
        return std::nullopt;
    Answer a;
    a.location = std::string(*location);
    a.target = std::string(*st);
    // A missing USN or SERVER becomes an empty string and is no reason to refuse. DATE is not
    // read, so date stays empty.
    a.usn = std::string(m->Header("USN").value_or(""));
    a.server = std::string(m->Header("SERVER").value_or(""));
    return a;
}

std::string BuildAnswer(const Answer& answer) {
    std::string out =
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + answer.location +
        "\r\nST: " + answer.target + "\r\n";
    if (!answer.usn.empty())
        out += "USN: " + answer.usn + "\r\n";
    if (!answer.server.empty())
        out += "SERVER: " + answer.server + "\r\n";
    if (!answer.date.empty())
        out += "DATE: " + answer.date + "\r\n";
    return out + "\r\n";
}

namespace {

// A byebye carries neither location nor server, whatever n holds. The blank line after USN ends
// the datagram.
std::string Notify(const Notification& n, std::string_view kind) {
    std::string out =
        Concat({"NOTIFY * HTTP/1.1\r\nHOST: ", kGroup, ":", std::to_string(kPort), "\r\n"});
    if (kind == "ssdp:alive")
        out += Concat({"CACHE-CONTROL: max-age=1800\r\nLOCATION: ", n.location, "\r\n"});
    out += Concat({"NT: ", n.type, "\r\nNTS: ", kind, "\r\n"});
    if (kind == "ssdp:alive" && !n.server.empty())
        out += Concat({"SERVER: ", n.server, "\r\n"});
    return out + Concat({"USN: ", n.usn, "\r\n\r\n"});
}

} // namespace

std::string BuildAlive(const Notification& n) {
    return Notify(n, "ssdp:alive");
}

std::string BuildByebye(const Notification& n) {
    return Notify(n, "ssdp:byebye");
}

std::string HttpDate(std::int64_t secondsSinceEpoch) {
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Division truncates toward zero, so times before 1970 are shifted to round down: -1 gives day
    // -1 and second 86399, which is 23:59:59 on 31 December 1969.
    const std::int64_t days =
        secondsSinceEpoch >= 0 ? secondsSinceEpoch / 86400 : (secondsSinceEpoch - 86399) / 86400;
    const std::int64_t secs = secondsSinceEpoch - days * 86400;
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day falls last, and
    // each era of 146097 days is exactly 400 years.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Traced for time 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1
    // and year 369 + 1600 + 1 = 1970.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, hence the added one.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const auto two = [](std::int64_t v) {
        return std::string(v < 10 ? "0" : "") + std::to_string(v);
    };
    // Day 0 was a Thursday, so the table starts there. The second modulo keeps the index from
    // going negative: day -1 gives 6, "Wed".
    return Concat({kDays[((days % 7) + 7) % 7], ", ", two(day), " ", kMonths[month - 1], " ",
                   std::to_string(year), " ", two(secs / 3600), ":", two(secs / 60 % 60), ":",
                   two(secs % 60), " GMT"});
}

} // namespace rimbota::ssdp
