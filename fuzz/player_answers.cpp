// The direct player backend's answers: a query script's fields (0x1F between them) and a
// player's announcement, read from the same bytes as JSON {"name": …, "userInfo": {…}}.
#include "FuzzSetup.h"
#include "FuzzVariant.h"
#include "core/JSON.h"
#include "services/ScriptedPlayers.h"

#include <cmath>
#include <cstdlib>

namespace {

void expectFinite(double value)
{
    if (!std::isfinite(value))
        std::abort();
}

} // namespace

QB_FUZZ_TARGET({
    const QString answer = QString::fromUtf8(input);
    for (const MediaSource player : {MediaSource::Spotify, MediaSource::Music}) {
        if (const auto result = ScriptedPlayers::parseQuery(player, answer)) {
            expectFinite(result->track.durationSeconds);
            expectFinite(result->positionSeconds);
        }
    }
    const QJsonObject object = JSON::parse(input).raw().value_or(QJsonValue()).toObject();
    PlayerPush push;
    push.name = object.value(QLatin1String("name")).toString();
    push.userInfo = FuzzVariant::properties(object.value(QLatin1String("userInfo")));
    if (const auto read = ScriptedPlayers::readPush(push))
        expectFinite(read->track.durationSeconds);
})
