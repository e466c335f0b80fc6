/*
 * Runs a state machine over JSON lines, one byte at a time. consume sends each byte to inString or
 * outsideString according to m_inString, what they keep is appended to m_line, and a line feed
 * makes endLine hand the line to the callback. Depth, the last colon and the latest top-level key
 * are tracked to choose a string's cap. This state lives in members, so a line, a string or an
 * escape may be split between calls at any byte.
 */
#include "services/BridgeLineReader.h"

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

quint32 hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return quint32(c - '0');
    if (c >= 'a' && c <= 'f')
        return quint32(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return quint32(c - 'A' + 10);
    return 0;
}

// Room left for the longest thing kept whole: an escape pair (\uD83D\uDE00) or a UTF-8 character.
constexpr qsizetype kWholestBytes = 12;

} // namespace

BridgeLineReader::BridgeLineReader(std::function<void(const QByteArray &line)> onLine)
    : m_onLine(std::move(onLine))
{
}

void BridgeLineReader::consume(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == '\n') {
            endLine();
            continue;
        }
        if (m_tooLong)
            continue;
        if (m_inString)
            inString(c);
        else
            outsideString(c);
        // Tested after each byte kept, so the buffer passes the limit by a few bytes at most
        // before it is freed; the rest of the line is then skipped up to its line feed.
        if (m_line.size() > kMaxLineBytes) {
            m_tooLong = true;
            m_line = QByteArray();
        }
    }
}

void BridgeLineReader::endLine()
{
    if (!m_tooLong && !m_line.isEmpty() && m_onLine)
        m_onLine(m_line);
    m_line.clear();
    m_tooLong = false;
    m_depth = 0;
    m_afterColon = false;
    m_key.clear();
    m_inString = false;
}

qsizetype BridgeLineReader::stringCap() const
{
    const bool artwork = m_isValue && m_depth == 1 && m_key == "artwork";
    return artwork ? kMaxArtworkBytes : kMaxTextBytes;
}

void BridgeLineReader::outsideString(char c)
{
    if (c == '"') {
        m_inString = true;
        m_isValue = m_afterColon;
        m_stringStart = m_line.size();
        m_stringBytes = 0;
        m_cut = false;
        m_escape = false;
        m_hexLeft = 0;
        m_afterHighSurrogate = false;
        m_line += c;
        return;
    }
    if (c == '{' || c == '[')
        ++m_depth;
    else if (c == '}' || c == ']')
        --m_depth;
    // Blanks leave the flag alone, so in "title" : "x" the second string still counts as a value.
    if (c != ' ' && c != '\t' && c != '\r')
        m_afterColon = c == ':';
    m_line += c;
}

void BridgeLineReader::inString(char c)
{
    const bool boundary = !m_escape && m_hexLeft == 0 && !isContinuation(c);
    // Escapes are followed even after a cut, or an escaped quote in the dropped text would end the
    // string early.
    if (m_hexLeft > 0) {
        --m_hexLeft;
        // D83D builds up as 0xD, 0xD8, 0xD83, 0xD83D, which lies in the high surrogate range.
        m_hex = m_hex * 16 + hexValue(c);
        if (m_hexLeft == 0 && m_hex >= 0xD800 && m_hex <= 0xDBFF && !m_cut) {
            m_afterHighSurrogate = true;
            m_pairStart = m_escapeStart;
        }
    } else if (m_escape) {
        m_escape = false;
        if (c == 'u') {
            m_hexLeft = 4;
            m_hex = 0;
        }
    } else if (c == '\\') {
        m_escape = true;
        if (!m_cut)
            m_escapeStart = m_line.size();
    } else if (c == '"') {
        closeString();
        return;
    }
    if (m_cut)
        return;
    // A low surrogate's escape right after its pair's first half is no place to cut.
    const bool pairSecondHalf = m_afterHighSurrogate && c == '\\';
    if (boundary && !pairSecondHalf && m_stringBytes >= stringCap() - kWholestBytes) {
        m_cut = true;
        if (m_afterHighSurrogate)
            m_line.truncate(m_pairStart); // half a pair reads as no character
        return;
    }
    if (boundary && c != '\\')
        m_afterHighSurrogate = false;
    m_line += c;
    ++m_stringBytes;
}

void BridgeLineReader::closeString()
{
    m_inString = false;
    if (m_cut && stringCap() == kMaxArtworkBytes) {
        // Part of a picture is no picture.
        m_line.truncate(m_stringStart);
        // The opening quote went with the text, so "artwork":"iVBO becomes "artwork":null.
        m_line += "null";
    } else {
        // The closing quote is not appended yet, so everything after the opening one is the key.
        if (!m_isValue && m_depth == 1 && !m_cut)
            m_key = m_line.mid(m_stringStart + 1);
        m_line += '"';
    }
    m_afterColon = false;
}
