#include "discovery/description.h"

#include <expat.h>

namespace rimbota::ssdp {
namespace {

constexpr std::size_t kMaxField = 256;

struct State {
    XML_Parser parser = nullptr;
    DeviceDescription d;
    bool seenName = false, seenModel = false, seenMaker = false;
    std::string* collecting = nullptr;
};

// The element's name without a namespace prefix.
std::string_view LocalName(const XML_Char* name) {
    std::string_view n(name);
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

void OnStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* s = static_cast<State*>(data);
    const std::string_view local = LocalName(name);
    auto take = [&](bool& seen, std::string& field) {
        if (!seen) {
            seen = true;
            s->collecting = &field;
        }
    };
    if (local == "friendlyName")
        take(s->seenName, s->d.friendlyName);
    else if (local == "modelName")
        take(s->seenModel, s->d.modelName);
    else if (local == "manufacturer")
        take(s->seenMaker, s->d.manufacturer);
}

void OnEnd(void* data, const XML_Char*) {
    static_cast<State*>(data)->collecting = nullptr;
}

// field without a character that a cut at kMaxField left incomplete.
void CutAtCharacter(std::string& field) {
    if (field.size() < kMaxField)
        return;
    // The last character's first byte, at most three bytes back.
    std::size_t start = field.size();
    while (start > 0 && field.size() - start < 4 &&
           (static_cast<unsigned char>(field[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(field[start - 1]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (field.size() - (start - 1) < length)
        field.resize(start - 1);
}

void OnText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<State*>(data);
    if (!s->collecting || length <= 0)
        return;
    const std::size_t room = kMaxField - std::min(kMaxField, s->collecting->size());
    s->collecting->append(text, std::min(room, static_cast<std::size_t>(length)));
}

// A description has no business declaring entities: refuse the document.
void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<State*>(data)->parser, XML_FALSE);
}

} // namespace

std::optional<DeviceDescription> ParseDeviceDescription(std::string_view xml) {
    if (xml.size() > kMaxDescription)
        return std::nullopt;
    State s;
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser)
        return std::nullopt;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(s.parser, OnText);
    XML_SetEntityDeclHandler(s.parser, OnEntity);
    const XML_Status status =
        XML_Parse(s.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    XML_ParserFree(s.parser);
    if (status != XML_STATUS_OK)
        return std::nullopt;
    for (std::string* field : {&s.d.friendlyName, &s.d.modelName, &s.d.manufacturer})
        CutAtCharacter(*field);
    return s.d;
}

} // namespace rimbota::ssdp
