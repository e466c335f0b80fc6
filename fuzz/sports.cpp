// The scores service's answers: scoreboard, game detail and standings.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/SportsClient.h"

QB_FUZZ_TARGET({
    const JSON root = JSON::parse(input);
    (void)SportsClient::parseScoreboard(root, SportsLeague::nba);
    (void)SportsClient::parseDetail(root, SportsSport::soccer);
    (void)SportsClient::parseStandings(root, SportsLeague::epl);
})
