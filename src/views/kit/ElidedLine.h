// One line of text in a box, cut at its end with "…" when the box is narrower than the text
// (a squeezed section), rather than clipped at both edges. A box too narrow for even a first
// letter before the "…" shows nothing: a lone "…" tells no one anything.
#pragma once

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

// `text` cut with "…" to `width`, or nothing when only the "…" would be left.
inline QString elidedOrNothing(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax<qreal>(0, width));
    return shown.trimmed() == QStringLiteral("\u2026") ? QString() : shown;
}

// One line in the direction of its own text: a right-to-left text cut at its end shows its
// first words and ends, at its left, with the "…". The alignment stays where the box puts it.
inline void drawLine(QPainter &painter, const QRectF &box, int alignment, const QString &shown)
{
    if (shown.isEmpty())
        return;
    if (!shown.isRightToLeft()) {
        painter.drawText(box, alignment | Qt::TextSingleLine, shown);
        return;
    }
    const Qt::LayoutDirection direction = painter.layoutDirection();
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.drawText(box, alignment | Qt::AlignAbsolute | Qt::TextSingleLine, shown);
    painter.setLayoutDirection(direction);
}

inline void drawElidedLine(QPainter &painter, const QRectF &box, int alignment, const QString &text)
{
    drawLine(painter, box, alignment, elidedOrNothing(QFontMetricsF(painter.font()), text, box.width()));
}

// A paragraph wrapped at words inside `box`; one that does not fit so (a word wider than the
// box, or more lines than the box holds) is drawn as one line cut with "…".
inline void drawParagraph(QPainter &painter, const QRectF &box, int alignment, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const QRectF needed
        = metrics.boundingRect(QRectF(box.topLeft(), QSizeF(box.width(), 1e6)), alignment | Qt::TextWordWrap, text);
    if (needed.width() <= box.width() + 0.5 && needed.height() <= box.height() + 0.5)
        painter.drawText(box, alignment | Qt::TextWordWrap, text);
    else
        drawElidedLine(
            painter, QRectF(box.topLeft(), QSizeF(box.width(), qMin(box.height(), metrics.height()))), alignment, text);
}

// A text of several lines (a note) in `box`, wrapped only between words: a word wider than the
// box is never broken inside, its line is cut with "…" instead; a line the box has no room for
// below is not drawn, and the last line drawn ends with "…" when text follows.
inline void drawWordWrapped(QPainter &painter, const QRectF &box, int alignment, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const qreal height = metrics.lineSpacing();
    const int room = qMax(1, int((box.height() + metrics.leading()) / height));
    // Only the start that can reach the box is laid out, so a long note costs what a short one
    // does: a line holds no more code units than it has pixels (wider, a lone word, is cut
    // anyway), and one line more tells whether "…" ends the last.
    qsizetype reach = qsizetype(room + 1) * (qsizetype(qMax<qreal>(0, box.width())) + 2);
    if (reach < text.size() && text.at(reach - 1).isHighSurrogate())
        --reach;
    QString paragraph = text.left(reach);
    paragraph.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraph, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    struct Line
    {
        int start;
        int length;
    };
    QList<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines.append({line.textStart(), line.textLength()});
        if (lines.size() > room)
            break;
    }
    layout.endLayout();
    for (int i = 0; i < lines.size() && i < room; ++i) {
        const bool last = i == room - 1 && i + 1 < lines.size();
        QString shown = paragraph.mid(lines[i].start, last ? -1 : lines[i].length);
        shown.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QRectF lineBox(box.left(), box.top() + i * height, box.width(), metrics.height());
        drawElidedLine(painter, lineBox, (alignment & ~Qt::AlignVertical_Mask) | Qt::AlignTop, shown.trimmed());
    }
}

// A title at the left of `box` and a note at its right, on one line and sharing its vertical
// alignment `vertical`. The title comes first: the note takes what the title leaves after
// `spacing`, cut with "…", or is left out.
struct HeaderText
{
    QString text;
    QFont font;
    QColor colour;
};
inline void drawTitleAndNote(
    QPainter &painter, const QRectF &box, int vertical, const HeaderText &title, const HeaderText &note, qreal spacing)
{
    const QFontMetricsF titleMetrics(title.font);
    const QString shownTitle = elidedOrNothing(titleMetrics, title.text, box.width());
    painter.setFont(title.font);
    painter.setPen(title.colour);
    if (!shownTitle.isEmpty())
        painter.drawText(box, Qt::AlignLeft | vertical | Qt::TextSingleLine, shownTitle);
    const qreal left = shownTitle.isEmpty() ? 0 : titleMetrics.horizontalAdvance(shownTitle) + spacing;
    const QString shownNote = elidedOrNothing(QFontMetricsF(note.font), note.text, box.width() - left);
    if (shownNote.isEmpty())
        return;
    painter.setFont(note.font);
    painter.setPen(note.colour);
    painter.drawText(box.adjusted(left, 0, 0, 0), Qt::AlignRight | vertical | Qt::TextSingleLine, shownNote);
}
