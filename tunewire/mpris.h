/* The now-playing framework on Linux: MPRIS 2 players on the session bus. Tracks
 * which player is "now playing", reads its state and sends it transport commands. */
#ifndef TUNEWIRE_MPRIS_H
#define TUNEWIRE_MPRIS_H

#include "now_playing.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

typedef enum tw_transport {
    TW_TRANSPORT_PLAY_PAUSE,
    TW_TRANSPORT_PLAY,
    TW_TRANSPORT_PAUSE,
    TW_TRANSPORT_NEXT,
    TW_TRANSPORT_PREVIOUS,
} tw_transport;

/* Connects to the session bus, learns the players present and watches them on
 * `event`; `changed` runs whenever now playing may have changed. Negative when there
 * is no usable session bus. */
int tw_mpris_open(sd_event *event, void (*changed)(void *context), void *context);

/* The now-playing player's state: info, then playing, then its process id. */
void tw_mpris_now_playing(tw_now_playing *info);

/* Commands go to the now-playing player; without one they do nothing. */
void tw_mpris_send(tw_transport command);
void tw_mpris_set_elapsed(double seconds);

/* Readers of what players send, at the message's current position (exposed for the
 * fuzz targets). The a{sv} of the player interface's properties, as GetAll answers: */
void tw_read_player_properties(sd_bus_message *message, tw_player_state *state);
/* A PropertiesChanged's a{sv}: 1 with `playing` set when it holds a PlaybackStatus. */
int tw_read_status_change(sd_bus_message *message, int *playing);

#endif
