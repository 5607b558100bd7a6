/*
 * Reads or sets a TV's volume through its renderer, reached over HTTP. The address comes from the
 * settings section or is built from the host, and has to parse before a Renderer is made. From
 * there the run either sets a level or asks for the current one, and ends with an exit status.
 */
#include "cli/tv_volume.h"

#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/sender.h"
#include "remote/renderer.h"
#include "settings/settings_schema.h"

namespace rimbota::cli {
namespace {

constexpr std::chrono::milliseconds kVolumeWait{3000};

} // namespace

int TvVolume(const SendOptions& o, const Settings& settings, const std::string& section,
             SocketApi& sockets) {
    // The renderer the section names, else where Samsung TVs have it.
    const std::string given =
        std::string(TrimBlanks(settings.ReadSetting(section, kTvRendererKey, "")));
    // The host matters only for the built address; a renderer named in the section is used as it
    // stands.
    const std::string host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    const std::string where =
        !given.empty() ? given
                       : Concat({"http://", host, ":", std::to_string(kRendererPort), "/dmr"});
    const std::optional<HttpUrl> url = ParseHttpUrl(where);
    if (!url) {
        Warn("'" + Shown(where) + "' is no renderer address (http://HOST:PORT/PATH); put it in " +
             std::string(kTvRendererKey) + "= of [" + Shown(section) + "]");
        return exit_status::kUsage;
    }
    Renderer renderer(sockets, *url, o.timeout.value_or(kVolumeWait));
    std::string why;
    // A level being there is what makes this a set, so --volume 0 sets zero and does not read.
    if (o.volumeLevel) {
        const bool ok = renderer.SetLevel(int(*o.volumeLevel), why);
        if (!ok)
            Warn(Shown(why));
        // A failed set still prints its line, with "Error" or a false "ok", besides the warning.
        if (!o.quiet)
            PrintLine(
                o.json ? json::ObjectWriter().Number("volume", *o.volumeLevel).Bool("ok", ok).Done()
                       : (ok ? "Ok VOLUME " : "Error VOLUME ") + std::to_string(*o.volumeLevel));
        return ok ? exit_status::kOk : exit_status::kNotDelivered;
    }
    const std::optional<Volume> volume = renderer.Get(why);
    // A failed read has no level to show, so it leaves only the warning.
    if (!volume) {
        Warn(Shown(why));
        return exit_status::kNotDelivered;
    }
    // The plain line is the level alone, such as 12, with a tab and "muted" after it when the
    // sound is off.
    if (!o.quiet)
        PrintLine(o.json ? json::ObjectWriter()
                               .Number("volume", volume->level)
                               .Bool("mute", volume->muted)
                               .Done()
                         : std::to_string(volume->level) + (volume->muted ? "\tmuted" : ""));
    return exit_status::kOk;
}

} // namespace rimbota::cli
