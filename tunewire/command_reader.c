/* Command lines: the 4095-byte cut, the normalisation and the exact matching. */
#include "command_reader.h"

#include <stdlib.h>
#include <string.h>

/* Turns raw bytes into commands in two stages: bytes gather in the reader until a line ends, and
   the parser then matches that line. A partial line stays in the reader between calls, so reads
   may split a command anywhere; `pending_length` must start at 0. The handler gets the reader's
   own buffer, which the next line overwrites. */
void tw_command_reader_feed(
    tw_command_reader *reader, const char *bytes, size_t count, tw_line_handler handler, void *context)
{
    for (size_t i = 0; i < count; ++i) {
        /* With 4096 bytes and no line feed, the first 4095 form a line, the last is dropped, and
           the next byte starts a new line. */
        if (bytes[i] != '\n' && reader->pending_length < TW_LINE_MAX_BYTES) {
            reader->pending[reader->pending_length++] = bytes[i];
            continue;
        }
        /* A line feed, or the byte after a full buffer: it ends the line and is dropped. */
        reader->pending[reader->pending_length] = '\0';
        handler(reader->pending, context);
        reader->pending_length = 0;
    }
}

static int is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* What atof reads, limited to plain decimal numbers (no "inf", "nan" or hexadecimal
 * forms): the longest prefix of sign, digits, point and exponent; 0 when there is none. */
static double read_decimal(const char *text)
{
    while (is_c_space(*text))
        ++text;
    const char *end = text;
    if (*end == '+' || *end == '-')
        ++end;
    int digits = 0;
    while (is_digit(*end)) {
        ++end;
        ++digits;
    }
    if (*end == '.') {
        ++end;
        while (is_digit(*end)) {
            ++end;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (*end == 'e' || *end == 'E') {
        const char *exponent = end + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        /* The end moves only past an exponent that has digits, so "5e+" reads as 5. */
        if (is_digit(*exponent)) {
            while (is_digit(*exponent))
                ++exponent;
            end = exponent;
        }
    }
    /* The copy stops strtod at the checked prefix: "0x10" gives 0, not 16. */
    char number[TW_LINE_MAX_BYTES + 1];
    const size_t length = (size_t)(end - text);
    memcpy(number, text, length);
    number[length] = '\0';
    return strtod(number, NULL);
}

tw_command tw_parse_command(const char *line, double *seconds)
{
    while (*line == ' ')
        ++line;
    /* A carriage return also ends the text, so "play\r" matches, but "play " with a trailing space
       does not. */
    const size_t length = strcspn(line, "\r\n");
    static const struct
    {
        const char *text;
        tw_command command;
    } table[] = {
        {"playpause", TW_COMMAND_PLAY_PAUSE},
        {"play", TW_COMMAND_PLAY},
        {"pause", TW_COMMAND_PAUSE},
        {"next", TW_COMMAND_NEXT},
        {"previous", TW_COMMAND_PREVIOUS},
        {"refresh", TW_COMMAND_REFRESH},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
        /* Comparing lengths first keeps "play" from matching "playpause", whatever the table
           order. */
        if (strlen(table[i].text) == length && memcmp(line, table[i].text, length) == 0)
            return table[i].command;
    }
    static const char seek[] = "seek ";
    /* "seek " with no number is still a seek, to 0; "seek" without the space is no command. */
    if (length >= sizeof seek - 1 && memcmp(line, seek, sizeof seek - 1) == 0) {
        char argument[TW_LINE_MAX_BYTES + 1];
        const size_t argument_length = length - (sizeof seek - 1);
        memcpy(argument, line + sizeof seek - 1, argument_length);
        argument[argument_length] = '\0';
        *seconds = read_decimal(argument);
        return TW_COMMAND_SEEK;
    }
    return TW_COMMAND_NONE;
}
