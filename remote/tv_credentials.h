#pragma once

// What a TV of 2016 and later gave this PC, kept per TV address and port:
// its pairing token, and the SHA-256 fingerprint of its certificate, pinned
// at the first TLS contact. They lie in a private file of their own beside
// the settings (mode 0600, written like the settings: under the writers'
// lock, replaced atomically), never in the settings themselves, and are
// never printed or logged.

#include "settings/file_system.h"
#include "settings/settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rimbota {

struct TvCredentials {
    std::optional<std::string> token;
    std::optional<std::string> certificate; // SHA-256 of its DER, lower-case hex
};

class CredentialStore {
public:
    // The store that goes with the settings file at settingsPath.
    explicit CredentialStore(const std::string& settingsPath,
                             std::shared_ptr<FileSystem> files = nullptr);

    static constexpr std::string_view kFileName = "Rimbota.tokens";

    const std::string& Path() const { return m_settings.Path(); }

    // tv: "HOST:PORT".
    TvCredentials Read(const std::string& tv) const;
    // Each throws SettingsWriteError as the settings do.
    void WriteToken(const std::string& tv, const std::string& token);
    void WriteCertificate(const std::string& tv, const std::string& fingerprint);
    // Drops both; true when there was anything to drop.
    bool Forget(const std::string& tv);

    // Told once, where the file is not this user's own (Read then finds
    // nothing in it), and why.
    std::function<void(const std::string& why)> OnDistrust;

    // Whether a certificate is pinned for host, on any port.
    bool HasCertificateFor(const std::string& host) const;

    // Every HOST:PORT something is kept for.
    std::vector<std::string> Tvs() const { return m_settings.SectionNames(); }

private:
    void Write(const std::string& tv, std::string_view key, const std::string& value);

    std::shared_ptr<FileSystem> m_files;
    Settings m_settings;
    mutable bool m_distrustTold = false;
};

// "HOST:PORT": how the store knows a TV.
std::string KeptTvKey(std::string_view host, std::string_view port);

// The key of the TV of section: its address, and its own port or, where it
// gives none, the port of its kind (a TV that says no kind is taken as one
// on TLS: only newer TVs have anything kept).
std::string KeptTvKeyOf(const Settings& settings, std::string_view section);

} // namespace rimbota
