/* The bridge's output side of the line protocol: one JSON object per line, with the
 * artwork sent only when it changed. */
#ifndef TUNEWIRE_LINE_WRITER_H
#define TUNEWIRE_LINE_WRITER_H

#include "now_playing.h"

#include <stddef.h>

/* The whole line, line feed included, in a heap buffer the caller frees; NULL when
 * memory ran out. Updates the remembered artwork state, so call it once per line
 * actually written. Numbers follow the calling thread's locale: run it under "C". */
char *tw_format_line(const tw_now_playing *info, size_t *length);

/* The next line carries the artwork again, whatever was sent before. */
void tw_forget_artwork(void);

#endif
