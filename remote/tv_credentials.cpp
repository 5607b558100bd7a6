/*
 * Keeps each TV's token and certificate fingerprint as two values in a section named after its
 * host and port. Reading and writing both first ask the file system about the file: where it
 * objects, a read finds nothing and a write throws. The public writers and Forget share Write,
 * which makes the file private before it stores a value.
 */
#include "remote/tv_credentials.h"

#include "settings/settings_schema.h"

namespace rimbota {
namespace {

constexpr std::string_view kTokenKey = "Token";
constexpr std::string_view kCertificateKey = "Certificate";

std::string FolderOf(const std::string& path) {
    // The slash is kept so that the file name can be appended directly: "/a/b.ini" gives "/a/",
    // and "b.ini" gives "".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Empty text counts as nothing kept, which is what lets Forget drop a credential by writing "".
std::optional<std::string> NonEmpty(std::string value) {
    if (value.empty())
        return std::nullopt;
    return value;
}

} // namespace

CredentialStore::CredentialStore(const std::string& settingsPath, std::shared_ptr<FileSystem> files)
    : m_files(files ? std::move(files) : CreateSystemFileSystem()),
      m_settings(FolderOf(settingsPath) + std::string(kFileName), m_files) {}

TvCredentials CredentialStore::Read(const std::string& tv) const {
    // A file someone else could have put or changed there is not read: its
    // pin and token are not this user's.
    if (std::optional<std::string> why = m_files->Untrusted(m_settings.Path())) {
        // The flag is set before the handler runs, so a handler that reads again is not called
        // twice; with no handler it stays unset, and one installed later is still told.
        if (OnDistrust && !m_distrustTold) {
            m_distrustTold = true;
            OnDistrust(m_settings.Path() + " is not read: " + *why +
                       "; the TV is paired as if nothing were kept");
        }
        return {};
    }
    return {NonEmpty(m_settings.ReadSetting(tv, kTokenKey, "")),
            NonEmpty(m_settings.ReadSetting(tv, kCertificateKey, ""))};
}

bool CredentialStore::HasCertificateFor(const std::string& host) const {
    const std::string prefix = host + ":";
    for (const std::string& tv : Tvs())
        if (tv.compare(0, prefix.size(), prefix) == 0 && Read(tv).certificate)
            return true;
    return false;
}

void CredentialStore::Write(const std::string& tv, std::string_view key, const std::string& value) {
    // What someone else could have put there is neither built on nor
    // mended: it stays as it is, and nothing is kept.
    if (std::optional<std::string> untrusted = m_files->Untrusted(m_settings.Path()))
        throw SettingsWriteError(m_settings.Path(), *untrusted);
    // Private before anything is in it; a replacement keeps the mode.
    std::string why;
    if (!m_files->MakePrivateFile(m_settings.Path(), why))
        throw SettingsWriteError(m_settings.Path(), why);
    m_settings.WriteSetting(tv, key, value);
}

void CredentialStore::WriteToken(const std::string& tv, const std::string& token) {
    Write(tv, kTokenKey, token);
}

void CredentialStore::WriteCertificate(const std::string& tv, const std::string& fingerprint) {
    Write(tv, kCertificateKey, fingerprint);
}

bool CredentialStore::Forget(const std::string& tv) {
    // Where the file is not read, this finds nothing, so Forget returns false and never reaches
    // the throw in Write.
    const TvCredentials had = Read(tv);
    if (!had.token && !had.certificate)
        return false;
    if (had.token)
        Write(tv, kTokenKey, "");
    if (had.certificate)
        Write(tv, kCertificateKey, "");
    return true;
}

} // namespace rimbota

namespace rimbota {

std::string KeptTvKey(std::string_view host, std::string_view port) {
    std::string key(host);
    key += ':';
    key += port;
    return key;
}

std::string KeptTvKeyOf(const Settings& settings, std::string_view section) {
    // A section that names the legacy kind also gets the wss port here when it has none of its
    // own.
    const std::optional<TvProtocol> kind = ParseTvProtocol(TvProtocolText(settings, section));
    return KeptTvKey(TvHost(settings, section),
                     TvPortFor(settings, section,
                               kind && *kind != TvProtocol::Legacy ? *kind : TvProtocol::Wss));
}

} // namespace rimbota
