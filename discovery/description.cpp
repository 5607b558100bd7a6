#include "discovery/description.h"

#include <expat.h>
#include <vector>

namespace rimbota::ssdp {
namespace {

constexpr std::size_t kMaxField = 256;

// One <device> element's own fields (an embedded device's are its own).
struct Device {
    std::string deviceType;
    DeviceDescription d;
    bool seenType = false, seenName = false, seenModel = false, seenMaker = false;
};

struct State {
    XML_Parser parser = nullptr;
    // In document order, after the fields found outside any <device>.
    std::vector<Device> devices = std::vector<Device>(1);
    std::vector<std::size_t> open; // the devices being read, innermost last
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
    if (local == "device") {
        s->open.push_back(s->devices.size());
        s->devices.emplace_back();
        return;
    }
    Device& device = s->devices[s->open.empty() ? 0 : s->open.back()];
    auto take = [&](bool& seen, std::string& field) {
        if (!seen) {
            seen = true;
            s->collecting = &field;
        }
    };
    if (local == "deviceType")
        take(device.seenType, device.deviceType);
    else if (local == "friendlyName")
        take(device.seenName, device.d.friendlyName);
    else if (local == "modelName")
        take(device.seenModel, device.d.modelName);
    else if (local == "manufacturer")
        take(device.seenMaker, device.d.manufacturer);
}

void OnEnd(void* data, const XML_Char* name) {
    auto* s = static_cast<State*>(data);
    s->collecting = nullptr;
    if (LocalName(name) == "device" && !s->open.empty())
        s->open.pop_back();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
    std::string_view part(text, static_cast<std::size_t>(length));
    // Blanks before the text are no part of it (as UPnP stacks read it).
    if (s->collecting->empty())
        while (!part.empty() && IsBlank(part.front()))
            part.remove_prefix(1);
    const std::size_t room = kMaxField - std::min(kMaxField, s->collecting->size());
    s->collecting->append(part.substr(0, std::min(room, part.size())));
}

// A description has no business declaring entities: refuse the document.
void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<State*>(data)->parser, XML_FALSE);
}

bool TrimmedEquals(std::string_view text, std::string_view wanted) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text == wanted;
}

} // namespace

std::optional<DeviceDescription> ParseDeviceDescription(std::string_view xml,
                                                        std::string_view deviceType) {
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
    // The device of the type asked for, embedded or not; else the root (or
    // what lies outside any device, in a document with none).
    Device* chosen = &s.devices[s.devices.size() > 1 ? 1 : 0];
    if (!deviceType.empty())
        for (Device& device : s.devices)
            if (device.deviceType.find_first_not_of(" \t\r\n") != std::string::npos &&
                TrimmedEquals(device.deviceType, deviceType)) {
                chosen = &device;
                break;
            }
    DeviceDescription d = chosen->d;
    for (std::string* field : {&d.friendlyName, &d.modelName, &d.manufacturer}) {
        while (!field->empty() && IsBlank(field->back()))
            field->pop_back();
        CutAtCharacter(*field);
    }
    return d;
}

} // namespace rimbota::ssdp
