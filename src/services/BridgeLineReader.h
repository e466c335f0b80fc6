// Splits the media bridge's output into lines and keeps each within bounds as it arrives: a
// text longer than its cap is cut (at a character, never inside an escape), artwork larger
// than its cap is dropped, so a track with a ten-megabyte title still shows, cut, and no line
// holds more than a few megabytes however the bytes come.
#pragma once

#include <QByteArray>
#include <functional>

class BridgeLineReader
{
public:
    // Bytes of one string's JSON text (escapes as written).
    static constexpr qsizetype kMaxTextBytes = 16 * 1024;
    // Base64 of a picture; a larger one travels as no artwork.
    static constexpr qsizetype kMaxArtworkBytes = 4 * 1024 * 1024;
    // What is left of a line after the cuts; a longer one (endless numbers, say) is dropped.
    static constexpr qsizetype kMaxLineBytes = kMaxArtworkBytes + 256 * 1024;

    explicit BridgeLineReader(std::function<void(const QByteArray &line)> onLine);

    // Any chunking; each complete, non-empty line is handed on as soon as its line feed arrives.
    void consume(const QByteArray &bytes);

private:
    void endLine();
    void inString(char c);
    void outsideString(char c);
    void closeString();
    qsizetype stringCap() const;

    std::function<void(const QByteArray &)> m_onLine;
    QByteArray m_line;
    bool m_tooLong = false;
    int m_depth = 0;
    bool m_afterColon = false;
    QByteArray m_key; // the last key at the top level, while it is short
    // The string being read.
    bool m_inString = false;
    bool m_isValue = false;
    qsizetype m_stringStart = 0; // where its opening quote is in m_line
    qsizetype m_stringBytes = 0; // of its text kept so far
    bool m_cut = false;
    bool m_escape = false;
    int m_hexLeft = 0;
    qsizetype m_escapeStart = 0;
    quint32 m_hex = 0;
    // The last thing kept is the first half of an escaped pair, which starts here.
    bool m_afterHighSurrogate = false;
    qsizetype m_pairStart = 0;
};
