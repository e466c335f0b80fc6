/* Texts a player gives (a title, an album, its artists), kept no longer than the program
 * keeps them: it shows at most a few hundred characters of a name, which 16 KiB holds in
 * any script, so a player's ten-megabyte title is never copied whole nor sent on. */
#ifndef TUNEWIRE_TEXT_H
#define TUNEWIRE_TEXT_H

#include <stddef.h>

enum { TW_TEXT_MAX_BYTES = 16 * 1024 };

/* The length of the part of `text` (of `length` bytes) that is kept: all of it when it is
 * short enough, else TW_TEXT_MAX_BYTES or fewer, ending before a UTF-8 sequence's start. */
size_t tw_text_kept_length(const char *text, size_t length);

/* A heap copy of the kept part of a zero-terminated text, read no further than needed;
 * NULL when out of memory. */
char *tw_text_copy(const char *text);

#endif
