/*
 * Turns what a player said of itself into now-playing info, and releases both records. Texts move
 * from one to the other instead of being copied, so each string has one owner.
 */
#include "now_playing.h"

#include "artwork.h"

#include <stdlib.h>
#include <string.h>

void tw_now_playing_clear(tw_now_playing *info)
{
    free(info->title);
    free(info->artist);
    free(info->album);
    free(info->artwork);
    free(info->art_url);
    memset(info, 0, sizeof *info);
}

void tw_player_state_clear(tw_player_state *state)
{
    free(state->title);
    free(state->artist);
    free(state->album);
    free(state->art_url);
    free(state->track_id);
    memset(state, 0, sizeof *state);
}

void tw_now_playing_from_player(tw_now_playing *info, tw_player_state *state)
{
    /* Overwrites without freeing, so anything info still owned would leak; without metadata it
       stays zeroed. */
    memset(info, 0, sizeof *info);
    if (!state->has_metadata)
        return;
    info->present = 1;
    info->title = state->title;
    info->artist = state->artist;
    info->album = state->album;
    /* Info owns these now; left in place, tw_player_state_clear would free them a second time. */
    state->title = state->artist = state->album = NULL;
    /* Microseconds to seconds: 1500000 gives 1.5. */
    info->duration = state->length_usec / 1e6;
    info->elapsed = state->position_usec / 1e6;
    info->has_artwork = tw_artwork_load(state->art_url, &info->artwork, &info->artwork_length);
    /* Web pictures are the program's to fetch: the line names them instead. */
    if (!info->has_artwork && tw_artwork_is_web(state->art_url)) {
        info->art_url = state->art_url;
        state->art_url = NULL;
    }
    info->playing = state->playing;
}
