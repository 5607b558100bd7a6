#include "settings/settings_schema.h"

namespace rimbota {

std::string NamedTvSection(std::string_view name) {
    return std::string(kTvSection) + " " + std::string(name);
}

bool IsValidTvName(std::string_view name) {
    return !name.empty() && name.front() != ' ' && name.back() != ' ' && name.front() != '\t' &&
           name.back() != '\t' &&
           name.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

std::string TvHost(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvHostKey, kDefaultTvHost);
}

std::string TvPort(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvPortKey, kDefaultTvPort);
}

std::string TvModel(const Settings& settings) {
    return settings.ReadSetting(kTvSection, kTvModelKey, kDefaultTvModel);
}

bool TvHostGiven(const Settings& settings) {
    return !settings.ReadSetting(kTvSection, kTvHostKey, " ").empty();
}

void WriteTvHost(const Settings& settings, std::string_view host, std::string_view section) {
    settings.WriteSetting(section, kTvHostKey, host);
}

void WriteTvPort(const Settings& settings, std::string_view port, std::string_view section) {
    settings.WriteSetting(section, kTvPortKey, port);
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
