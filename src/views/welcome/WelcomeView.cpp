/*
 * Builds a fixed-size page from three layers: the mark and painted hero text at the top, a scroll
 * view with the release notes below, and a footer laid over the scroll view's end. NotesColumn
 * measures its content once, in its constructor, moving a running y downwards and recording paint
 * operations that paintEvent later replays. WelcomeView's constructor and paintEvent compute the
 * hero's positions separately from the same constants and fonts, so a change to one needs the same
 * change in the other. The mode chooses the wording, while the number of entries chooses between a
 * version pill and section headings.
 */
#include "views/welcome/WelcomeView.h"

#include "views/kit/AppMark.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/CoolButtonStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/welcome/PreviewTiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <vector>

namespace {

constexpr qreal kHeroTopPt = 42;
constexpr qreal kHeroBottomPt = 28;
constexpr qreal kMarkSidePt = 76;
constexpr qreal kColumnPaddingH = 46;
constexpr qreal kSectionSpacing = 28;
constexpr qreal kEntrySpacing = 16;
constexpr QSizeF kTileSize {190, 108};
constexpr qreal kTileCornerRadius = 11;
constexpr qreal kCardPadding = 14;
constexpr qreal kRowPaddingH = 12;
constexpr qreal kRowPaddingV = 10;
constexpr qreal kChipSide = 21;
constexpr qreal kChipSpacing = 11;
// Measuring and drawing share these flags, so that wrapped text breaks at the same places in both
// and fits the height reserved for it.
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

QFont nameFont()
{
    return Typeface::text(27, QFont::Bold);
}

QFont captionFont()
{
    return Typeface::text(13);
}

QFont pillFont()
{
    return Typeface::digits(11.5, QFont::DemiBold);
}

QFont headingFont()
{
    QFont font = Typeface::text(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    return font;
}

// The huge height leaves the width as the one real limit, so the result is the height the text
// needs once wrapped.
qreal wrappedHeight(const QFont &font, qreal width, const QString &text)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 100000), kWrap, text).height();
}

void paintCard(QPainter &painter, const QRectF &rect)
{
    painter.fillPath(ContinuousShape::roundedRect(rect, 14), Skin::card());
    painter.setPen(QPen(Skin::border(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
}

// The release notes, laid out once for a fixed width: cards, headings and rows are painted,
// the preview tiles are child widgets.
class NotesColumn final : public QWidget
{
public:
    // Each helper takes the current y, records what to paint there and returns the bottom of what
    // it added. A width of 700 leaves 608 between the side paddings.
    NotesColumn(const QList<ReleaseNotesEntry> &entries, qreal width, qreal bottomPadding)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const qreal inner = width - 2 * kColumnPaddingH;
        qreal y = 0;
        for (qsizetype e = 0; e < entries.size(); ++e) {
            const ReleaseNotesEntry &entry = entries.at(e);
            if (e > 0)
                y += kSectionSpacing;
            bool first = true;
            // Puts 16 between the blocks of one entry but none before its first, whichever kind
            // that is. An entry with one highlight and a list of fixes gets a single gap.
            const auto nextBlock = [&] {
                if (!first)
                    y += kEntrySpacing;
                first = false;
            };
            // A single entry gets no heading here, since the pill beside the program's name then
            // shows its version.
            if (entries.size() >= 2) {
                nextBlock();
                y = heading(QStringLiteral("Version ") + entry.version, y);
                // Kept in capitals, as heading() paints it, so that headings() reports what is on
                // screen.
                m_headings << (QStringLiteral("Version ") + entry.version).toUpper();
            }
            for (const FeatureHighlight &highlight : entry.highlights) {
                nextBlock();
                y = highlightCard(highlight, y, inner);
            }
            if (!entry.alsoNew.isEmpty()) {
                nextBlock();
                y = noteSection(QStringLiteral("Also New"), entry.alsoNew, y, inner);
            }
            if (!entry.fixes.isEmpty()) {
                nextBlock();
                y = noteSection(QStringLiteral("Fixes & Improvements"), entry.fixes, y, inner);
            }
        }
        // The padding lets the last card scroll clear of the footer that covers the viewport's
        // end. Rounding the height up keeps a fraction of a pixel from being cut off.
        setFixedSize(int(width), int(std::ceil(y + bottomPadding)));
    }

    QStringList headings() const { return m_headings; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Operations run in the order they were recorded, so a card recorded before its rows lies
        // beneath them.
        for (const auto &op : m_ops)
            op(painter);
    }

private:
    qreal heading(const QString &text, qreal y)
    {
        const QFont font = headingFont();
        const qreal height = QFontMetricsF(font).height();
        // This runs from the constructor, before setFixedSize, so width() is not yet the column's
        // width. The extra 1000 keeps the heading from being cut, and left alignment means the
        // surplus does not move it.
        const QRectF rect(kColumnPaddingH + 2, y, width() + 1000, height);
        const QString upper = text.toUpper();
        m_ops.push_back([font, rect, upper](QPainter &p) {
            p.setFont(font);
            p.setPen(Skin::tertiaryLabel());
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, upper);
        });
        return y + height;
    }

    // Places the tile on the left and the text to its right. With an inner width of 608 the text
    // starts at 46 + 14 + 190 + 16 = 266 and ends at 640, which leaves 374 to wrap in.
    qreal highlightCard(const FeatureHighlight &highlight, qreal y, qreal inner)
    {
        const QFont titleFont = Typeface::text(15.5, QFont::DemiBold);
        const QFont detailFont = Typeface::text(12.5);
        const qreal textLeft = kColumnPaddingH + kCardPadding + kTileSize.width() + 16;
        const qreal textWidth = kColumnPaddingH + inner - kCardPadding - textLeft;
        const qreal titleHeight = QFontMetricsF(titleFont).height();
        const qreal detailHeight = wrappedHeight(detailFont, textWidth, highlight.detail);
        const qreal textHeight = titleHeight + 4 + detailHeight;
        // The taller of tile and text sets the card's height, and the other is centred against it.
        // Text shorter than the 108 high tile gives a card of 108 + 28 = 136.
        const qreal contentHeight = std::max(kTileSize.height(), textHeight);
        const QRectF card(kColumnPaddingH, y, inner, contentHeight + 2 * kCardPadding);
        const QRectF tile(card.left() + kCardPadding,
            card.top() + kCardPadding + (contentHeight - kTileSize.height()) / 2, kTileSize.width(),
            kTileSize.height());
        const qreal textTop = card.top() + kCardPadding + (contentHeight - textHeight) / 2;
        // The operation runs long after this call returns, so it holds its own copy of the
        // highlight, not a reference into the caller's list.
        const FeatureHighlight copy = highlight;
        m_ops.push_back([=](QPainter &p) {
            paintCard(p, card);
            p.setFont(titleFont);
            p.setPen(Skin::label());
            p.drawText(QRectF(textLeft, textTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, copy.title);
            p.setFont(detailFont);
            p.setPen(Skin::secondaryLabel());
            p.drawText(QRectF(textLeft, textTop + titleHeight + 4, textWidth, detailHeight), kWrap, copy.detail);
        });
        // The tile, clipped to its rounded frame, with a faint rim over it.
        PreviewTile *preview = makePreviewTile(highlight.tile, this);
        preview->setFrame(kTileCornerRadius, QColor(255, 255, 255, 23));
        // Widget geometry is in whole pixels, so the tile's rectangle is rounded. As a child
        // widget the tile is drawn over the card that the column paints.
        preview->setGeometry(tile.toRect());
        return card.bottom();
    }

    // Measures the rows first, because the card behind them needs their total height and must be
    // recorded before them. The list must not be empty, or the divider count below would be -1;
    // the constructor checks this before calling.
    qreal noteSection(const QString &title, const QList<ReleaseNote> &notes, qreal y, qreal inner)
    {
        y = heading(title, y) + 8;
        const QFont textFont = Typeface::text(12.5);
        const qreal textLeft = kColumnPaddingH + kRowPaddingH + kChipSide + kChipSpacing;
        const qreal textWidth = kColumnPaddingH + inner - kRowPaddingH - textLeft;
        std::vector<qreal> heights;
        qreal total = 0;
        for (const ReleaseNote &note : notes) {
            // A row is at least as high as its chip: 21 + 20 = 41. Text that wraps to 30 needs 2 +
            // 30 + 20 = 52. The 2 is the text's offset below the chip's top.
            const qreal height
                = std::max(kChipSide, 2 + wrappedHeight(textFont, textWidth, note.text)) + 2 * kRowPaddingV;
            heights.push_back(height);
            total += height;
        }
        total += notes.size() - 1; // the dividers
        const QRectF card(kColumnPaddingH, y, inner, total);
        m_ops.push_back([card](QPainter &p) { paintCard(p, card); });
        qreal rowTop = y;
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const ReleaseNote note = notes.at(i);
            const qreal height = heights.at(size_t(i));
            const QRectF chip(kColumnPaddingH + kRowPaddingH, rowTop + kRowPaddingV, kChipSide, kChipSide);
            const QRectF text(textLeft, rowTop + kRowPaddingV + 2, textWidth, height - 2 * kRowPaddingV - 2);
            const bool divider = i + 1 < notes.size();
            // The 44 is the row padding, chip and chip gap together (12 + 21 + 11), so the divider
            // starts level with the text and runs to the card's right edge.
            const QRectF rule(kColumnPaddingH + 44, rowTop + height, inner - 44, 1);
            m_ops.push_back([=](QPainter &p) {
                p.setPen(Qt::NoPen);
                // A note without a symbol gets a small dot centred where the chip would be, so its
                // text keeps the same left edge.
                if (note.symbol) {
                    p.fillPath(ContinuousShape::roundedRect(chip, 5.5), note.tint);
                    Symbol::paint(p, *note.symbol, chip, 11, Qt::white);
                } else {
                    p.setBrush(Skin::tertiaryLabel());
                    p.drawEllipse(QRectF(chip.center() - QPointF(2.5, 2.5), QSizeF(5, 5)));
                }
                QColor ink = Skin::label();
                // Scales the label colour's own alpha instead of replacing it, so a label colour
                // that is already translucent stays so.
                ink.setAlphaF(ink.alphaF() * 0.92f);
                p.setFont(textFont);
                p.setPen(ink);
                p.drawText(text, kWrap, note.text);
                if (divider)
                    p.fillRect(rule, Skin::divider());
            });
            // The divider takes up 1 of height after each row but the last, matching the amount
            // added to the total above.
            rowTop += height + (divider ? 1 : 0);
        }
        return card.bottom();
    }

    // Filled during construction and only replayed afterwards. The operations capture by value, as
    // the locals they were built from are gone by the time they run.
    std::vector<std::function<void(QPainter &)>> m_ops;
    QStringList m_headings;
};

} // namespace

// Takes over the entries and the callback. The child widgets are created in stacking order: the
// footer comes after the scroll view and therefore lies above it.
WelcomeView::WelcomeView(WelcomeMode mode, QList<ReleaseNotesEntry> entries, std::function<void()> onDismiss,
    qreal footerHeight, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_entries(std::move(entries))
    , m_footerHeight(footerHeight)
{
    setFixedSize(kWidthPt, kHeightPt);
    auto *mark = new AppMark(kMarkSidePt, this);
    mark->setGeometry(QRectF((kWidthPt - kMarkSidePt) / 2, kHeroTopPt, kMarkSidePt, kMarkSidePt).toRect());
    // The sum mirrors the steps in paintEvent: 12 between mark and name, 7 between name and
    // caption. Without the two font heights it comes to 165.
    m_heroBottom = kHeroTopPt + kMarkSidePt + 12 + QFontMetricsF(nameFont()).height() + 7
        + QFontMetricsF(captionFont()).height() + kHeroBottomPt;

    // With the default footer of 74 the column ends in 90 of empty space, so the last card can
    // rest 16 above the footer.
    auto *column = new NotesColumn(m_entries, kWidthPt, m_footerHeight + 16);
    m_column = column;
    m_scroll = new RenderableScrollView(Qt::Vertical, column, RenderableScrollView::Indicators::Hidden, this);
    // The viewport reaches the window's bottom edge, behind the footer, and does not stop at the
    // footer's top.
    m_scroll->setGeometry(0, int(m_heroBottom), kWidthPt, int(kHeightPt - m_heroBottom));

    // The footer lies over the column's end, on the ground, so the notes pass under it.
    auto *footer = new QWidget(this);
    footer->setAutoFillBackground(true);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::Window, Skin::ground());
    footer->setPalette(palette);
    footer->setGeometry(0, int(kHeightPt - m_footerHeight), kWidthPt, int(m_footerHeight));
    auto *rule = new QWidget(footer);
    rule->setAutoFillBackground(true);
    palette.setColor(QPalette::Window, Skin::border());
    rule->setPalette(palette);
    rule->setGeometry(0, 0, kWidthPt, 1);
    m_button = new StyledButton(ButtonLabel::ofText(buttonTitle(mode)), std::make_unique<CoolButtonStyle>(), footer);
    m_button->setObjectName(QStringLiteral("dismissButton"));
    const QSize size = m_button->sizeHint();
    // The button's widget is larger than its capsule by this reach on every side. Moving its
    // origin back by the same amount keeps the capsule centred and its top at 1 + 18 = 19 in the
    // footer.
    const int reach = int(std::ceil(CoolButtonStyle::glowReach()));
    // Room for the glow around the capsule; the capsule's top sits 18 below the rule.
    m_button->setGeometry(
        (kWidthPt - size.width()) / 2 - reach, 1 + 18 - reach, size.width() + 2 * reach, size.height() + 2 * reach);
    // An empty callback is allowed, and the click then does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
}

// Onboarding uses the first entry's tagline, or a general line if there are no entries. For an
// update, any count other than one, zero included, gets the plural wording.
QString WelcomeView::caption(WelcomeMode mode, const QList<ReleaseNotesEntry> &entries)
{
    if (mode == WelcomeMode::onboarding) {
        if (entries.isEmpty())
            return QStringLiteral("Music, calendar, todos, and a lot more.");
        return entries.first().tagline;
    }
    return entries.size() == 1 ? QStringLiteral("What's new since your last update.")
                               : QStringLiteral("What's new across the updates you missed.");
}

QString WelcomeView::buttonTitle(WelcomeMode mode)
{
    return mode == WelcomeMode::onboarding ? QStringLiteral("Get Started") : QStringLiteral("Cool!");
}

std::optional<QString> WelcomeView::pillVersion(const QList<ReleaseNotesEntry> &entries)
{
    if (entries.size() != 1)
        return std::nullopt;
    return entries.first().version;
}

QStringList WelcomeView::sectionHeadings() const
{
    // The cast holds because the constructor is the one place that sets m_column, and it stores a
    // NotesColumn there. The member is a plain QWidget pointer since that class is local to this
    // source file.
    return static_cast<NotesColumn *>(m_column)->headings();
}

int WelcomeView::notesHeight() const
{
    // Includes the empty space kept below the last card for the footer.
    return m_column->height();
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Skin::ground());
    // The glow is centred on the middle of the top edge. It falls from 0.22 alpha to 0.05 at 230
    // and to nothing at 460, and beyond that the ground shows unchanged.
    QRadialGradient glow(QPointF(width() / 2.0, 0), 460);
    QColor accent = Skin::accent();
    accent.setAlphaF(0.22f);
    glow.setColorAt(0, accent);
    accent.setAlphaF(0.05f);
    glow.setColorAt(0.5, accent);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);

    // The name, with the version pill beside it for one version, centred together.
    const QFont name = nameFont();
    const QFontMetricsF nameMetrics(name);
    const qreal nameTop = kHeroTopPt + kMarkSidePt + 12;
    const qreal nameWidth = nameMetrics.horizontalAdvance(QStringLiteral("Quillbeam"));
    const std::optional<QString> version = pillVersion(m_entries);
    // The pill adds 8 on each side of the version and 3 above and below it. It stays unset without
    // a version, and the row is then just the name.
    QSizeF pill;
    if (version)
        pill = QSizeF(
            QFontMetricsF(pillFont()).horizontalAdvance(*version) + 16, QFontMetricsF(pillFont()).height() + 6);
    const qreal rowWidth = nameWidth + (version ? 9 + pill.width() : 0);
    // Name, gap and pill are centred as one row. A name 140 wide with a pill 60 wide makes 209, so
    // in a width of 700 the row starts at 245.5.
    const qreal left = (width() - rowWidth) / 2;
    painter.setFont(name);
    painter.setPen(Skin::label());
    // The 2 of extra width keeps rounding in the measured advance from clipping the last letter;
    // the pill's position does not include it.
    painter.drawText(QRectF(left, nameTop, nameWidth + 2, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Quillbeam"));
    if (version) {
        const QRectF pillRect(
            left + nameWidth + 9, nameTop + (nameMetrics.height() - pill.height()) / 2, pill.width(), pill.height());
        painter.fillPath(ContinuousShape::capsule(pillRect), Skin::well());
        painter.setPen(QPen(Skin::border(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousShape::capsule(pillRect.adjusted(0.5, 0.5, -0.5, -0.5)));
        painter.setFont(pillFont());
        painter.setPen(Skin::secondaryLabel());
        painter.drawText(pillRect, Qt::AlignCenter, *version);
    }
    // Must stay in step with the constructor's m_heroBottom, or the caption would run into the
    // notes or leave a gap above them.
    const qreal captionTop = nameTop + nameMetrics.height() + 7;
    painter.setFont(captionFont());
    painter.setPen(Skin::secondaryLabel());
    painter.drawText(QRectF(0, captionTop, width(), QFontMetricsF(captionFont()).height()), Qt::AlignCenter,
        caption(m_mode, m_entries));
}
