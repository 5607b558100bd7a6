#include "settings/settings_schema.h"

namespace rimbota {

std::string TvHost(const Settings& settings) {
    return settings.ReadSetting(kTvSection, kTvHostKey, kDefaultTvHost);
}

std::string TvPort(const Settings& settings) {
    return settings.ReadSetting(kTvSection, kTvPortKey, kDefaultTvPort);
}

std::string TvModel(const Settings& settings) {
    return settings.ReadSetting(kTvSection, kTvModelKey, kDefaultTvModel);
}

bool TvHostGiven(const Settings& settings) {
    return !settings.ReadSetting(kTvSection, kTvHostKey, " ").empty();
}

void WriteTvHost(const Settings& settings, std::string_view host) {
    settings.WriteSetting(kTvSection, kTvHostKey, host);
}

void WriteTvPort(const Settings& settings, std::string_view port) {
    settings.WriteSetting(kTvSection, kTvPortKey, port);
}

void WriteTvModel(const Settings& settings, std::string_view model) {
    settings.WriteSetting(kTvSection, kTvModelKey, model);
}

void WritePcAddress(const Settings& settings, std::string_view address) {
    settings.WriteSetting(kPcSection, kPcAddressKey, address);
}

void WritePcId(const Settings& settings, std::string_view id) {
    settings.WriteSetting(kPcSection, kPcIdKey, id);
}

void WritePcName(const Settings& settings, std::string_view name) {
    settings.WriteSetting(kPcSection, kPcNameKey, name);
}

} // namespace rimbota
