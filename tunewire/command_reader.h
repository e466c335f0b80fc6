/* The bridge's input side of the line protocol: collecting command lines from raw
 * bytes and recognising the commands. */
#ifndef TUNEWIRE_COMMAND_READER_H
#define TUNEWIRE_COMMAND_READER_H

#include <stddef.h>

typedef enum tw_command {
    TW_COMMAND_NONE,
    TW_COMMAND_PLAY_PAUSE,
    TW_COMMAND_PLAY,
    TW_COMMAND_PAUSE,
    TW_COMMAND_NEXT,
    TW_COMMAND_PREVIOUS,
    TW_COMMAND_SEEK,
    TW_COMMAND_REFRESH,
} tw_command;

/* A line keeps at most this many bytes; the byte after them ends the line and is lost. */
enum { TW_LINE_MAX_BYTES = 4095 };

typedef struct tw_command_reader
{
    char pending[TW_LINE_MAX_BYTES + 1];
    long long pending_length;
} tw_command_reader;

typedef void (*tw_line_handler)(const char *line, void *context);

/* Feeds bytes read from the command stream; calls `handler` with each completed line
 * (zero-terminated, without its end). */
void tw_command_reader_feed(
    tw_command_reader *reader, const char *bytes, size_t count, tw_line_handler handler, void *context);

/* The command on one completed line; for a seek, `seconds` gets its target. */
tw_command tw_parse_command(const char *line, double *seconds);

#endif
