#pragma once

// The fixed parts of the frames a TV's network remote service speaks: frame
// types, application identifiers and the payload markers. Builders and
// decoders take them from here.

#include <string_view>

namespace rimbota {

// The identifiers every frame carries: AppId on all but the key frame.
inline constexpr std::string_view AppId = "Yelvox.iapp.samsung";
inline constexpr std::string_view TvAppId = "Yelvox.UED5500.iapp.samsung";

namespace frame {

inline constexpr char kTypeCommand = '\x00'; // authentication, confirmation and key frames
inline constexpr char kTypeText = '\x01';

using namespace std::string_view_literals;
inline constexpr std::string_view kAuthMarker = "\x64\x00"sv;     // before the three identity texts
inline constexpr std::string_view kConfirmPayload = "\xC8\x00"sv; // the whole confirmation payload
inline constexpr std::string_view kKeyMarker = "\x00\x00\x00"sv;  // before the key name
inline constexpr std::string_view kTextMarker = "\x01\x00"sv;     // before the text

} // namespace frame
} // namespace rimbota
