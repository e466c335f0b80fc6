/* What the bridge knows about the now-playing item at one moment: filled by the
 * now-playing framework layer, turned into one protocol line by line_writer. */
#ifndef TUNEWIRE_NOW_PLAYING_H
#define TUNEWIRE_NOW_PLAYING_H

#include <stddef.h>
#include <stdint.h>

typedef struct tw_now_playing
{
    int present; /* 0: no now-playing information at all (the empty form) */
    char *title; /* NULL when missing */
    char *artist;
    char *album;
    double duration; /* seconds, 0 when missing */
    double elapsed; /* seconds as of the player's last report, 0 when missing */
    int playing;
    int32_t pid; /* 0 when unknown */
    int has_artwork; /* 0: no artwork value; 1: `artwork` holds `artwork_length` bytes (maybe none) */
    unsigned char *artwork;
    size_t artwork_length;
    char *art_url; /* a web address of the artwork, sent instead of bytes; NULL otherwise */
} tw_now_playing;

void tw_now_playing_clear(tw_now_playing *info);

/* What a player said of itself, as read from the bus (all texts NULL when missing). */
typedef struct tw_player_state
{
    int has_metadata; /* metadata with anything but the "no track" id */
    char *title, *artist, *album, *art_url, *track_id;
    double length_usec;
    double position_usec;
    int playing;
} tw_player_state;

void tw_player_state_clear(tw_player_state *state);

/* The now-playing info of a player's state, taking its texts; the artwork is read here.
 * The process id is left for the caller. */
void tw_now_playing_from_player(tw_now_playing *info, tw_player_state *state);

#endif
