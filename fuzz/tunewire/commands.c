/* The bridge's command stream: bytes cut into lines in two chunks, each line parsed. */
#include "command_reader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static void handle(const char *line, void *context)
{
    if (strlen(line) > TW_LINE_MAX_BYTES)
        abort();
    double seconds = 0.0;
    (void)tw_parse_command(line, &seconds);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tw_command_reader reader;
    memset(&reader, 0, sizeof reader);
    const size_t half = size ? data[0] % size : 0;
    tw_command_reader_feed(&reader, (const char *)data, half, handle, NULL);
    tw_command_reader_feed(&reader, (const char *)data + half, size - half, handle, NULL);
    /* What is left unfinished is a line too. */
    reader.pending[reader.pending_length] = '\0';
    handle(reader.pending, NULL);
    return 0;
}
