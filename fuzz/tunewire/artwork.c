/* A player's art URL: file:// and data: read within the cap, web addresses passed on. */
#include "artwork.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* Players send text: the URL ends at its first zero byte, as a D-Bus string would. */
    char *url = malloc(size + 1);
    if (!url)
        return 0;
    memcpy(url, data, size);
    url[size] = '\0';
    unsigned char *bytes = NULL;
    size_t length = 0;
    if (tw_artwork_load(url, &bytes, &length) && length > TW_ARTWORK_MAX_BYTES)
        abort();
    (void)tw_artwork_is_web(url);
    free(bytes);
    free(url);
    return 0;
}
