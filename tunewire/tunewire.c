/* The media bridge library: reports now playing as JSON lines. */
#include <stdio.h>

__attribute__((visibility("default"))) int quillbeam_media_bridge(void)
{
    fprintf(stderr, "tunewire: now playing is not available in this build\n");
    return 1;
}
