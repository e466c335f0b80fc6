/*
 * Draws the widgets' cards and contents on whatever painter it is given, placing text by its font
 * metrics. paintCard lays down the background, and paintNowPlaying or paintTodos then draws over
 * it; paintNowPlaying picks between the empty, the small and the medium layout. The render
 * functions send the same drawing into an image through renderWith. No state is kept between
 * calls: the length of the bar follows from the entry and the `now` passed in.
 */
#include "WidgetPainter.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace WidgetPainter {

namespace {

const QColor kCard(0x1E, 0x1E, 0x20);
const QColor kPrimary(Qt::white);
// The softer whites differ only in alpha, so they blend with what lies below; 140 of 255 is about
// 55 %.
const QColor kSecondary(255, 255, 255, 140);
const QColor kQuaternary(255, 255, 255, 26);
const QColor kBarTrack(255, 255, 255, 46);
const QColor kRed(0xFF, 0x45, 0x3A);
const QColor kYellow(0xFF, 0xD6, 0x0A);
constexpr qreal kCaption = 10;

// One line of plain text at the top left of `rect`, cut with an ellipsis to its width.
void drawLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
    bool strikeOut = false)
{
    QFont used = font;
    used.setStrikeOut(strikeOut);
    // Measured with the font that is drawn, strike-out included, so that the ellipsis falls where
    // the text really ends.
    const QFontMetricsF metrics(used);
    painter.setFont(used);
    painter.setPen(color);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    // drawText with a point takes the baseline, so the ascent is added to put the top of the text
    // at rect.top().
    painter.drawText(QPointF(rect.left(), rect.top() + metrics.ascent()), shown);
}

// Ascent plus descent without leading, so the gaps between lines are just the numbers that the
// layouts add.
qreal lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

void paintBar(QPainter &painter, const QRectF &rect, double fraction, const QColor &tint)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBarTrack);
    painter.drawPath(ContinuousShape::capsule(rect));
    if (fraction <= 0)
        return;
    const QRectF fill(rect.left(), rect.top(), std::max(rect.height(), rect.width() * fraction), rect.height());
    painter.setBrush(tint);
    painter.drawPath(ContinuousShape::capsule(fill));
}

void paintArtwork(QPainter &painter, const QRectF &tile, const QImage &artwork)
{
    // The corner radius grows with the tile: 8.28 for a side of 46, 11.52 for 64.
    const QPainterPath shape = ContinuousShape::roundedRect(tile, 0.18 * tile.width());
    // The clip set below would cut everything drawn afterwards, so the painter's state is put back
    // at the end.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, kQuaternary);
    if (!artwork.isNull()) {
        painter.setClipPath(shape);
        // Fill the tile keeping the aspect ratio; the overflow is clipped.
        const QSizeF size = QSizeF(artwork.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        // A 200 × 100 picture on a 46 × 46 tile is scaled to 92 × 46; centring it hides 23 at the
        // left and 23 at the right.
        target.moveCenter(tile.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, artwork);
    } else {
        Symbol::paint(painter, QStringLiteral("music.note"), tile, 0.32 * tile.width(), kSecondary);
    }
    painter.restore();
}

// Centres the symbol, a gap of 6 and one line of text as a single block. It gets the whole card,
// not the padded content, so the centre is the card's own.
void paintNothingPlaying(QPainter &painter, const QRectF &rect)
{
    const QFont caption = Typeface::text(kCaption);
    const qreal symbol = Symbol::side(22);
    const qreal height = symbol + 6 + lineHeight(caption);
    const qreal top = rect.center().y() - height / 2;
    Symbol::paint(
        painter, QStringLiteral("music.note"), QRectF(rect.left(), top, rect.width(), symbol), 22, kSecondary);
    const QString text = QCoreApplication::translate("DesktopWidgets", "Nothing Playing");
    const qreal width = QFontMetricsF(caption).horizontalAdvance(text);
    // The extra 1 of width leaves room for rounding, so the text is not elided at its own measured
    // width.
    drawLine(painter, QRectF(rect.center().x() - width / 2, top + symbol + 6, width + 1, lineHeight(caption)), text,
        caption, kSecondary);
}

// Stacks artwork, title, artist and bar as one block, centred from top to bottom. The height is
// added up before anything is drawn and counts the bar only when there is one, so a track without
// a duration is centred without a hole below it. The entry must hold a snapshot; paintNowPlaying
// sees to that.
void paintSmall(QPainter &painter, const QRectF &content, const NowPlayingEntry &entry, const QDateTime &now)
{
    const NowPlayingSnapshot &snapshot = *entry.snapshot;
    const QFont title = Typeface::text(13, QFont::DemiBold);
    const QFont artist = Typeface::text(11);
    const std::optional<double> bar = progress(snapshot, now);
    const qreal texts = lineHeight(title) + 1 + lineHeight(artist);
    const qreal height = 46 + 8 + texts + (bar ? 8 + kBarHeight : 0);
    qreal y = content.center().y() - height / 2;
    paintArtwork(painter, QRectF(content.left(), y, 46, 46), entry.artwork);
    y += 46 + 8;
    drawLine(painter, QRectF(content.left(), y, content.width(), lineHeight(title)), snapshot.title, title, kPrimary);
    y += lineHeight(title) + 1;
    drawLine(
        painter, QRectF(content.left(), y, content.width(), lineHeight(artist)), snapshot.artist, artist, kSecondary);
    y += lineHeight(artist) + 8;
    if (bar) {
        paintBar(painter, QRectF(content.left(), y, content.width(), kBarHeight), *bar,
            colorFromHex(snapshot.accentHex, systemAccent()));
    }
}

// Places the artwork at the left, the state symbol at the right edge and the texts in the column
// between them. Unlike in the small layout, the texts start at the top and the bar is tied to the
// bottom, so a missing bar moves nothing else. The entry must hold a snapshot.
void paintMedium(QPainter &painter, const QRectF &content, const NowPlayingEntry &entry, const QDateTime &now)
{
    const NowPlayingSnapshot &snapshot = *entry.snapshot;
    const QColor accent = colorFromHex(snapshot.accentHex, systemAccent());
    paintArtwork(painter, QRectF(content.left(), content.center().y() - 32, 64, 64), entry.artwork);

    const qreal symbolSide = Symbol::side(13);
    const QRectF symbol(content.right() - symbolSide, content.center().y() - symbolSide / 2, symbolSide, symbolSide);
    Symbol::paint(
        painter, snapshot.isPlaying ? QStringLiteral("waveform") : QStringLiteral("pause.fill"), symbol, 13, accent);

    const qreal left = content.left() + 64 + 12;
    // The column takes the width that is left, with 12 free on both sides. For content from x = 16
    // to 348 and a symbol 16 wide, it runs from 92 to 320.
    const QRectF column(left, content.top(), symbol.left() - 12 - left, content.height());
    QFont source = Typeface::text(9, QFont::DemiBold);
    source.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFont title = Typeface::text(15, QFont::DemiBold);
    const QFont artist = Typeface::text(12);
    qreal y = column.top();
    drawLine(painter, QRectF(column.left(), y, column.width(), lineHeight(source)), snapshot.sourceName.toUpper(),
        source, kSecondary);
    y += lineHeight(source) + 4;
    drawLine(painter, QRectF(column.left(), y, column.width(), lineHeight(title)), snapshot.title, title, kPrimary);
    y += lineHeight(title) + 4;
    drawLine(
        painter, QRectF(column.left(), y, column.width(), lineHeight(artist)), snapshot.artist, artist, kSecondary);
    // The flexible spacer pushes the bar to the bottom of the column.
    if (const auto bar = progress(snapshot, now))
        paintBar(
            painter, QRectF(column.left(), column.bottom() - kBarHeight, column.width(), kBarHeight), *bar, accent);
}

// Draws a card and then its content into a new image. `paint` works in the family's own units
// whatever the scale: Medium at scale 2 gives 728 × 340 pixels, still addressed as 364 × 170.
QImage renderWith(WidgetFamily family, qreal scale, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const QSize size = WidgetKinds::familySize(family);
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, since the painter takes its scaling from the image at that
    // moment.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, and the corners outside the card are not painted later.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect {QPointF(), QSizeF(size)};
    paintCard(painter, rect);
    paint(painter, rect);
    return image;
}

} // namespace

// Reads "#" and six characters as a colour; other lengths, a missing "#" or a wrong digit give the
// fallback. "#6B72FA" becomes 107, 114, 250. A sign uses up one of the six places: "#-00001" is
// -1, whose low 24 bits are all set, so it becomes white.
QColor colorFromHex(const std::optional<QString> &hex, const QColor &fallback)
{
    if (!hex || hex->size() != 7 || !hex->startsWith(QLatin1Char('#')))
        return fallback;
    // An optional sign, then hexadecimal digits only (QString::toInt would also take "0x"
    // and spaces).
    QStringView digits = QStringView(*hex).mid(1);
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.startsWith(u'-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return fallback;
    qint64 value = 0;
    // At most six digits get here, so the value stays within 24 bits and cannot overflow.
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const int digit = (u >= '0' && u <= '9') ? u - '0'
            : (u >= 'a' && u <= 'f')             ? u - 'a' + 10
            : (u >= 'A' && u <= 'F')             ? u - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return fallback;
        value = value * 16 + digit;
    }
    if (negative)
        value = -value;
    // Bits of the two's complement value, as the reader takes them.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Read from the palette on each call, so a changed highlight colour shows at the next paint.
QColor systemAccent()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

// The share played, from 0 to 1, or nothing without a positive duration. A playing track is
// carried on from its sample: 60 of 180 s, sampled 30 s before `now`, gives 90 / 180 = 0.5. A
// paused one stays where it was sampled.
std::optional<double> progress(const NowPlayingSnapshot &snapshot, const QDateTime &now)
{
    const double d = snapshot.duration;
    // Written as a negation so that a NaN duration is turned away too; `d <= 0` would let it
    // through.
    if (!(d > 0))
        return std::nullopt;
    const double p = std::clamp(snapshot.elapsed, 0.0, d);
    if (!snapshot.isPlaying)
        return p / d;
    const double since = double(snapshot.sampledAt.msecsTo(now)) / 1000.0;
    // Clamped once more, because the time since the sample can run past the end of the track, and
    // is negative when the sample is dated after `now`.
    return std::clamp((p + since) / d, 0.0, 1.0);
}

void paintCard(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCard);
    painter.drawPath(ContinuousShape::roundedRect(rect, kCardRadius));
    painter.restore();
}

void paintNowPlaying(
    QPainter &painter, const QRectF &rect, WidgetFamily family, const NowPlayingEntry &entry, const QDateTime &now)
{
    const QRectF content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // This test has to come first: both layouts below dereference the snapshot without checking
    // it.
    if (!entry.snapshot)
        paintNothingPlaying(painter, rect);
    else if (family == WidgetFamily::Small)
        paintSmall(painter, content, entry, now);
    else
        paintMedium(painter, content, entry, now);
}

// Draws the heading with the open count, then the first rows in list order, 3 for Small and 6 for
// Medium. Further rows are left out without a mark, but the counts still include them, so the
// number can be higher than the rows on show.
void paintTodos(QPainter &painter, const QRectF &rect, WidgetFamily family, const TodoEntry &entry)
{
    const QRectF content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFont heading = Typeface::text(13, QFont::DemiBold);
    const QFont countFont = Typeface::text(11, QFont::Medium);
    const QFont titleFont = Typeface::text(12);
    const QFont dueFont = Typeface::text(10, QFont::DemiBold);
    const QFont caption = Typeface::text(kCaption);

    int open = 0;
    int overdue = 0;
    // Done rows count for neither number. An open overdue row, an open row and a done overdue row
    // give open 2 and overdue 1, so a red "2" is shown.
    for (const WidgetTodoItem &item : entry.items) {
        open += item.done ? 0 : 1;
        overdue += !item.done && item.isOverdue() ? 1 : 0;
    }

    // Header: the title, and the open count at the right, red while any row is overdue.
    const qreal headerHeight = lineHeight(heading);
    drawLine(painter, QRectF(content.left(), content.top(), content.width(), headerHeight),
        QCoreApplication::translate("DesktopWidgets", "To-dos"), heading, kPrimary);
    if (open > 0) {
        const QString count = QString::number(open);
        const qreal width = QFontMetricsF(countFont).horizontalAdvance(count);
        const qreal top = content.top() + (headerHeight - lineHeight(countFont)) / 2;
        drawLine(painter, QRectF(content.right() - width, top, width + 1, lineHeight(countFont)), count, countFont,
            overdue > 0 ? kRed : kSecondary);
    }

    qreal y = content.top() + headerHeight + 8;
    if (entry.items.isEmpty()) {
        drawLine(painter, QRectF(content.left(), y, content.width(), lineHeight(caption)),
            QCoreApplication::translate("DesktopWidgets", "Nothing on the list"), caption, kSecondary);
        return;
    }
    const int shown = family == WidgetFamily::Small ? 3 : 6;
    const qreal symbolSide = Symbol::side(12);
    // The taller of symbol and title sets the row height, and each part is centred in it, so fonts
    // of different sizes share one middle line.
    const qreal rowHeight = std::max(symbolSide, lineHeight(titleFont));
    for (const WidgetTodoItem &item : entry.items.mid(0, shown)) {
        // The first match wins: done, then overdue, then favourite. An open row that is both
        // overdue and a favourite is therefore red, not yellow.
        const QColor circle = item.done ? kSecondary : item.isOverdue() ? kRed : item.favorite ? kYellow : kSecondary;
        Symbol::paint(painter, item.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
            QRectF(content.left(), y + (rowHeight - symbolSide) / 2, symbolSide, symbolSide), 12, circle);
        const qreal titleLeft = content.left() + symbolSide + 6;
        qreal titleRight = content.right();
        if (!item.done && item.dueText) {
            // The due words keep their natural width; the title gives way.
            const qreal width = QFontMetricsF(dueFont).horizontalAdvance(*item.dueText);
            drawLine(painter,
                QRectF(
                    content.right() - width, y + (rowHeight - lineHeight(dueFont)) / 2, width + 1, lineHeight(dueFont)),
                *item.dueText, dueFont, item.isOverdue() ? kRed : kSecondary);
            // Keeps 16 free between title and due words. With content ending at 154 and due words
            // 40 wide, the title must end at 98.
            titleRight = content.right() - width - 6 - 4 - 6;
        }
        // Long due words can push titleRight to the left of titleLeft; the width then stops at
        // zero instead of going negative.
        drawLine(painter,
            QRectF(titleLeft, y + (rowHeight - lineHeight(titleFont)) / 2, std::max(0.0, titleRight - titleLeft),
                lineHeight(titleFont)),
            item.title, titleFont, item.done ? kSecondary : kPrimary, item.done);
        y += rowHeight + 6;
    }
}

QImage renderNowPlaying(WidgetFamily family, const NowPlayingEntry &entry, const QDateTime &now, qreal scale)
{
    // Capturing by reference holds because renderWith calls the function before it returns.
    return renderWith(family, scale,
        [&](QPainter &painter, const QRectF &rect) { paintNowPlaying(painter, rect, family, entry, now); });
}

// Takes no time, unlike renderNowPlaying: whether a row is overdue is stored in the row and not
// worked out while drawing.
QImage renderTodos(WidgetFamily family, const TodoEntry &entry, qreal scale)
{
    return renderWith(
        family, scale, [&](QPainter &painter, const QRectF &rect) { paintTodos(painter, rect, family, entry); });
}

} // namespace WidgetPainter
