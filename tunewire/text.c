#include "text.h"

#include <stdlib.h>
#include <string.h>

size_t tw_text_kept_length(const char *text, size_t length)
{
    if (length <= TW_TEXT_MAX_BYTES)
        return length;
    size_t kept = TW_TEXT_MAX_BYTES;
    /* Back over continuation bytes to the start of the sequence that would be split. */
    while (kept > 0 && ((unsigned char)text[kept] & 0xC0) == 0x80)
        --kept;
    return kept;
}

char *tw_text_copy(const char *text)
{
    const size_t kept = tw_text_kept_length(text, strnlen(text, TW_TEXT_MAX_BYTES + 1));
    char *copy = malloc(kept + 1);
    if (!copy)
        return NULL;
    memcpy(copy, text, kept);
    copy[kept] = '\0';
    return copy;
}
