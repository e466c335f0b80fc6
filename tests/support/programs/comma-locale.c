/* Loaded into perl ahead of tunewire.pl by the media bridge tests: switches perl's
 * thread to a comma-decimal locale, which perl itself never lets C code see, so the
 * tests show that the bridge's numbers do not depend on the host's locale. Called
 * as an XSUB through DynaLoader, hence the two ignored arguments. */
#define _GNU_SOURCE
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) void comma_locale_enter(void *interpreter, void *cv)
{
    (void)interpreter;
    (void)cv;
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", (locale_t)0);
    if (!comma) {
        fputs("comma-locale: de_DE.UTF-8 is not installed (scripts/setup generates it)\n", stderr);
        exit(3);
    }
    uselocale(comma);
    fprintf(stderr, "comma-locale: decimal point \"%s\"\n", localeconv()->decimal_point);
}
