/*
 * Shows the update flow's current state as a glyph, texts, optional release notes, a progress bar
 * or buttons, and a footer. Each stateChanged runs rebuild, which gets symbol and texts from look,
 * replaces every part but the glyph and the back button, and calls layOut; a resize runs layOut
 * alone. Clicks go back to the flow as answers, and the peek changes only when the flow reports a
 * new state. The flow and the view model are held by reference, so both have to outlive the peek.
 */
#include "views/peeks/UpdatePeek.h"

#include "core/ReleaseNotes.h"
#include "model/NotchViewModel.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/PeekInk.h"
#include "views/kit/QuietPeekButtonStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/peeks/ProgressTrack.h"
#include "views/peeks/UpdatePillButtonStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

using State = UpdateFlow::State;
using Kind = State::Kind;

// Measures for layOut and the helper widgets. Glyph, title, subtitle and card stack downwards from
// the notch, while footer and action row stack upwards from the bottom edge.
constexpr qreal kBackLeadingPt = 10;
constexpr qreal kBackTopPt = 8;
constexpr qreal kBackPointSize = 11;
constexpr qreal kGlyphTopPt = 18;
constexpr qreal kTitleTopPt = 14;
constexpr qreal kTitleSize = 17;
constexpr qreal kSubtitleTopPt = 5;
constexpr qreal kSubtitleSize = 12.5;
constexpr qreal kSubtitleSidePt = 28;
constexpr qreal kCardTopPt = 16;
constexpr qreal kCardSidePt = 22;
constexpr qreal kCardPaddingHPt = 14;
constexpr qreal kCardPaddingVPt = 11;
constexpr qreal kCardRadiusPt = 12;
constexpr qreal kNoteSpacingPt = 7;
constexpr qreal kNoteDotPt = 4;
constexpr qreal kNoteDotGapPt = 9;
constexpr qreal kNoteSize = 11.5;
constexpr qreal kNoteLineGapPt = 1.5;
constexpr qreal kActionsSidePt = 22;
constexpr qreal kDownloadRowSpacingPt = 12;
constexpr qreal kFailedRowSpacingPt = 10;
constexpr qreal kFooterTopPt = 10;
constexpr qreal kFooterBottomPt = 14;
constexpr qreal kFooterSize = 10.5;
constexpr qreal kMinGapAboveActionsPt = 10;
constexpr int kMaxLines = 2;

// Lines of `text` broken to `width`, at most `maxLines`, the last one elided when more follow.
QStringList breakLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the line, so no line
    // runs past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line elides all the remaining text, not just the part that the layout
        // put on this line. An ellipsis therefore appears only when the remainder really does not
        // fit.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Plain text in a font and colour, in at most a few centred or leading lines.
class PeekText final : public QWidget
{
public:
    // maxLines has to be at least 1, since breakLines recognises its last line by comparing with
    // maxLines - 1.
    PeekText(const QString &text, QFont font, QColor colour, Qt::Alignment alignment, int maxLines, qreal lineGap = 0,
        QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(text)
        , m_font(std::move(font))
        , m_colour(std::move(colour))
        , m_alignment(alignment)
        , m_maxLines(maxLines)
        , m_lineGap(lineGap)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Holds the full text, so assistive tools can read what the drawing elides.
        setAccessibleName(text);
    }

    const QString &text() const { return m_text; }
    // Fewer lines where the room is short; the last one shown is elided.
    void setMaxLines(int lines)
    {
        if (lines != m_maxLines) {
            m_maxLines = lines;
            update();
        }
    }
    // Breaks the text just as paintEvent does, so the result holds only if the widget then gets
    // this same width. Two lines of 14 with a gap of 1.5 need 2 * 14 + 1.5 = 29.5.
    qreal heightFor(qreal width) const
    {
        const int lines = int(breakLines(m_text, m_font, width, m_maxLines).size());
        return lines == 0 ? 0 : lines * QFontMetricsF(m_font).height() + (lines - 1) * m_lineGap;
    }
    qreal lineHeight() const { return QFontMetricsF(m_font).height(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(m_font);
        painter.setPen(m_colour);
        const qreal line = QFontMetricsF(m_font).height();
        qreal y = 0;
        // Broken afresh for the current width on each paint, so a resize or a new line limit
        // leaves no stale lines behind.
        for (const QString &text : breakLines(m_text, m_font, width(), m_maxLines)) {
            painter.drawText(QRectF(0, y, width(), line), int(m_alignment | Qt::AlignVCenter), text);
            y += line + m_lineGap;
        }
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_colour;
    Qt::Alignment m_alignment;
    int m_maxLines;
    qreal m_lineGap;
};

// The offer's release notes: a dot and up to two lines each, on a rounded surface.
class NotesCard final : public QWidget
{
public:
    NotesCard(const QStringList &notes, QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // At most three notes become rows, and a shorter list is used whole.
        for (const QString &note : notes.mid(0, 3))
            m_rows << new PeekText(
                note, Typeface::text(kNoteSize), PeekInk::softText(), Qt::AlignLeft, kMaxLines, kNoteLineGapPt, this);
    }

    qreal heightFor(qreal width) const
    {
        // Counts the gaps between rows, one fewer than the rows. It needs at least one row, which
        // holds because rebuild makes a card only for a list that is not empty.
        qreal height = 2 * kCardPaddingVPt + kNoteSpacingPt * (m_rows.size() - 1);
        for (const PeekText *row : m_rows)
            height += row->heightFor(textWidth(width));
        return height;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Repeats the sum in heightFor, so the rows fill a card of that height with equal padding
        // above and below.
        qreal y = kCardPaddingVPt;
        const qreal x = kCardPaddingHPt + kNoteDotPt + kNoteDotGapPt;
        for (PeekText *row : m_rows) {
            const qreal h = row->heightFor(textWidth(width()));
            // Rounded outwards to whole pixels, so that no edge of the text is cut.
            row->setGeometry(QRectF(x, y, textWidth(width()), h).toAlignedRect());
            y += h + kNoteSpacingPt;
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(rect(), kCardRadiusPt), PeekInk::surfaceFill());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Ink::accent());
        for (const PeekText *row : m_rows) {
            // The dot sits just above the first line's baseline.
            const QFontMetricsF metrics(Typeface::text(kNoteSize));
            const qreal baseline
                = row->y() + (metrics.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
            // With a dot 4 high, this puts its top 5 above the baseline and its bottom 1 above it.
            const qreal centre = baseline - 3;
            painter.drawEllipse(QRectF(kCardPaddingHPt, centre - kNoteDotPt / 2, kNoteDotPt, kNoteDotPt));
        }
    }

private:
    // What is left beside the padding, the dot and its gap: a card 300 wide leaves 300 - 28 - 4 -
    // 9 = 259. Measuring and placing both use it, so their line breaks agree.
    static qreal textWidth(qreal width) { return width - 2 * kCardPaddingHPt - kNoteDotPt - kNoteDotGapPt; }

    QList<PeekText *> m_rows;
};

} // namespace

UpdatePeek::UpdatePeek(NotchViewModel &vm, UpdateFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_flow(flow)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const Look first = look(flow.state());
    // Made once and kept through every rebuild, so the replace transition has an old symbol to
    // change from.
    m_glyph = new SymbolView(first.symbol, kGlyphPointSize, first.glyphColour, this);
    m_glyph->setReplaceTransition(true);
    m_back = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("chevron.left"), kBackPointSize),
        std::make_unique<QuietPeekButtonStyle>(), this);
    m_back->setAccessibleName(tr("Not now"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // The flow gets its answer before the notch is told to close, so it is not left waiting on
        // a peek that has gone.
        m_flow.answer(UpdateFlow::Choice::dismiss);
        m_vm.close(0);
    });
    connect(&flow, &UpdateFlow::stateChanged, this, &UpdatePeek::rebuild);
    // Creates the title, subtitle, footer and action row, which layOut uses without checking for
    // null.
    rebuild();
}

// Maps a state to what is shown, in the order symbol, glyph colour, title, subtitle, footer. It
// touches no widgets, so the constructor can call it before any exist.
UpdatePeek::Look UpdatePeek::look(const State &state)
{
    const QColor accent = Ink::accent();
    switch (state.kind) {
    case Kind::idle:
        return {QStringLiteral("square.and.arrow.down"), accent, {}, {}, {}};
    case Kind::checking:
        return {QStringLiteral("arrow.triangle.2.circlepath"), accent, tr("Checking for Updates"),
            tr("Asking the feed for a newer version."), tr("Quillbeam also checks once a day on its own.")};
    case Kind::available:
        return {QStringLiteral("square.and.arrow.down"), accent, tr("Update Available"),
            tr("Version ") + state.version + tr(" is ready to install."),
            tr("Downloads in the background. Nothing changes until you say so.")};
    case Kind::downloading:
        // The percentage is rounded down, so 0.999 gives 99. Without a fraction the text says that
        // the download is starting, and the bar made in rebuild has no length to show either.
        return {QStringLiteral("arrow.down.circle"), accent, tr("Downloading"),
            state.fraction ? QString::number(qint64(std::floor(*state.fraction * 100)))
                    + tr("%. Quillbeam keeps working while it downloads.")
                           : tr("Starting the download."),
            tr("You can keep using the notch. Cancel any time.")};
    case Kind::extracting:
        return {QStringLiteral("arrow.down.circle"), accent, tr("Preparing"),
            tr("Checking the signature and unpacking."), tr("Only a build signed with Quillbeam's key can install.")};
    case Kind::readyToInstall:
        return {QStringLiteral("checkmark.circle"), accent, tr("Ready to Install"),
            tr("Version ") + state.version + tr(" will install and relaunch in a moment."),
            tr("Your widgets and settings stay exactly as they are.")};
    case Kind::installing:
        return {QStringLiteral("gearshape.2.fill"), accent, tr("Installing"), tr("Quillbeam will come straight back."),
            tr("Only a build signed with Quillbeam's key can install.")};
    case Kind::upToDate:
        return {QStringLiteral("checkmark.circle"), QColor::fromRgbF(0.3f, 0.85f, 0.39f), tr("You're Up to Date"),
            tr("Version ") + ReleaseNotes::currentVersion() + tr(" is the newest there is."),
            tr("Quillbeam checks once a day on its own.")};
    case Kind::failed:
        // The subtitle is the flow's own message and can be of any length, which is why layOut
        // limits its lines. The stock footer is used only when the state brings none.
        return {QStringLiteral("exclamationmark.triangle.fill"), QColor::fromRgbF(1.0f, 0.72f, 0.32f),
            tr("Update Didn't Finish"), state.message,
            state.footer.isEmpty() ? tr("Nothing was changed. Your current version keeps working.") : state.footer};
    }
    // Each case above returns, so this serves only a value outside them and gives empty texts.
    return {};
}

// Matches the title as shown, in the current language, and returns null when the present state has
// no such button. The pointer is good only until the next rebuild, which schedules the button for
// deletion.
StyledButton *UpdatePeek::button(const QString &title) const
{
    for (StyledButton *b : m_buttons) {
        if (b->label().text == title)
            return b;
    }
    return nullptr;
}

QStringList UpdatePeek::shownTexts() const
{
    QStringList texts;
    for (const QWidget *part : {m_title, m_subtitle, m_footer}) {
        // PeekText has no Q_OBJECT of its own, hence dynamic_cast. A null part casts to null and
        // is skipped.
        if (const auto *text = dynamic_cast<const PeekText *>(part); text && !text->text().isEmpty())
            texts << text->text();
    }
    if (m_notes) {
        // Children are listed in the order they were created, which is the order of the notes.
        for (const QObject *child : m_notes->children()) {
            if (const auto *text = dynamic_cast<const PeekText *>(child))
                texts << text->text();
        }
    }
    for (const StyledButton *b : m_buttons)
        texts << b->label().text;
    return texts;
}

// Needs the current m_actions, which becomes the button's parent, so rebuild creates that first.
// The order of calls matters as well: layOut places m_buttons from left to right as they were
// added.
StyledButton *UpdatePeek::pill(const QString &title, const QString &symbol)
{
    ButtonLabel label = ButtonLabel::ofText(title);
    label.symbol = symbol;
    auto *b = new StyledButton(label, std::make_unique<UpdatePillButtonStyle>(), m_actions);
    b->setAccessibleName(title);
    m_buttons << b;
    return b;
}

// Follows the same rules as pill, for a button with text alone.
StyledButton *UpdatePeek::quiet(const QString &title)
{
    auto *b = new StyledButton(ButtonLabel::ofText(title), std::make_unique<QuietPeekButtonStyle>(), m_actions);
    b->setAccessibleName(title);
    m_buttons << b;
    return b;
}

void UpdatePeek::rebuild()
{
    // Taken as a copy, so everything built below describes one and the same state.
    const State state = m_flow.state();
    const Look shown = look(state);
    m_glyph->setSymbol(shown.symbol, shown.glyphColour);
    // The way back is there only while an answer is wanted.
    m_back->setVisible(state.kind == Kind::available || state.kind == Kind::readyToInstall);

    // Later, not now: a button of the old row may be the one whose click changed the state.
    for (QWidget *old : {m_title, m_subtitle, m_notes, m_actions, m_footer}) {
        if (old) {
            // Deletion waits for the event loop, so without hiding them the old parts would still
            // be seen under the new ones.
            old->hide();
            old->deleteLater();
        }
    }
    // The old buttons and progress bar are children of the old action row and are deleted with it.
    // Their pointers have to be dropped now, before layOut or button could reach them.
    m_buttons.clear();
    m_track = nullptr;
    // Reset because only some states make a card; the other parts are all assigned anew below.
    m_notes = nullptr;
    m_title = new PeekText(
        shown.title, Typeface::text(kTitleSize, QFont::DemiBold), PeekInk::strongText(), Qt::AlignHCenter, 1, 0, this);
    m_subtitle = new PeekText(
        shown.subtitle, Typeface::text(kSubtitleSize), PeekInk::softText(), Qt::AlignHCenter, kMaxLines, 0, this);
    m_footer
        = new PeekText(shown.footer, Typeface::text(kFooterSize), PeekInk::faintText(), Qt::AlignHCenter, 1, 0, this);
    if (state.kind == Kind::available && !state.notes.isEmpty())
        m_notes = new NotesCard(state.notes, this);

    m_actions = new QWidget(this);
    m_actions->setAttribute(Qt::WA_TranslucentBackground);
    switch (state.kind) {
    case Kind::available:
        // The peek stays open after this answer and follows the flow through its next states.
        // Install and Relaunch below works in the same way.
        connect(pill(tr("Update Now"), QStringLiteral("arrow.down.circle.fill")), &QAbstractButton::clicked, this,
            [this] { m_flow.answer(UpdateFlow::Choice::install); });
        break;
    case Kind::readyToInstall:
        connect(pill(tr("Install and Relaunch"), QStringLiteral("arrow.clockwise")), &QAbstractButton::clicked, this,
            [this] { m_flow.answer(UpdateFlow::Choice::install); });
        break;
    case Kind::downloading:
        // A new bar starts drawn at the fraction it is given, without easing up from 0.
        m_track = new ProgressTrack(state.fraction, m_actions);
        connect(quiet(tr("Cancel")), &QAbstractButton::clicked, this, [this] {
            // Cancelling has its own call, as no question is waiting for an answer in this state.
            m_flow.cancelDownload();
            m_vm.close(0);
        });
        break;
    case Kind::extracting:
        m_track = new ProgressTrack(state.fraction, m_actions);
        break;
    case Kind::checking:
    case Kind::installing:
        // These states give no fraction, so outside render mode the bar sweeps once it is shown.
        m_track = new ProgressTrack(std::nullopt, m_actions);
        break;
    case Kind::failed:
        // Added before Try Again, and so placed to its left.
        connect(quiet(tr("Dismiss")), &QAbstractButton::clicked, this, [this] {
            m_flow.answer(UpdateFlow::Choice::dismiss);
            m_vm.close(0);
        });
        connect(pill(tr("Try Again"), QString()), &QAbstractButton::clicked, this, [this] { m_flow.tryAgain(); });
        break;
    // With neither buttons nor a bar the action row stays empty, and layOut lets the subtitle have
    // its full two lines.
    case Kind::idle:
    case Kind::upToDate:
        break;
    }
    // New child widgets stack above older ones, so the back button has to be lifted again to stay
    // visible and clickable.
    m_back->raise();
    // Done before anything is shown, so the new parts appear in their final places.
    layOut();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    for (QWidget *part : {m_title, m_subtitle, m_notes, m_actions, m_footer}) {
        if (part)
            part->show();
    }
    for (StyledButton *b : m_buttons)
        b->show();
    if (m_track)
        m_track->show();
}

void UpdatePeek::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void UpdatePeek::layOut()
{
    // The content is at most kWidthPt wide and centred: a widget 40 wider than that starts it at
    // left = 20.
    const qreal width = std::min<qreal>(this->width(), kWidthPt);
    const qreal left = (this->width() - width) / 2;
    const qreal notch = m_vm.geometry().notchHeight;
    const QSizeF backSize = m_back->sizeHint();
    m_back->setGeometry(QRectF(QPointF(left + kBackLeadingPt, notch + kBackTopPt), backSize).toAlignedRect());

    // The footer sits on the bottom edge, the action row right above it.
    auto *footer = static_cast<PeekText *>(m_footer);
    // Measured from the bottom edge and one line high, so the footer and the row above it keep
    // their place however long the other texts are.
    const qreal footerTop = height() - kFooterBottomPt - footer->lineHeight();
    footer->setGeometry(QRectF(left, footerTop, width, footer->lineHeight()).toAlignedRect());
    const qreal rowWidth = width - 2 * kActionsSidePt;
    // A row with only the bar is as high as the bar; otherwise its tallest button sets the height.
    qreal rowHeight = ProgressTrack::kHeightPt;
    for (const StyledButton *b : m_buttons)
        rowHeight = std::max<qreal>(rowHeight, b->sizeHint().height());
    const qreal rowTop = footerTop - kFooterTopPt - rowHeight;
    m_actions->setGeometry(QRectF(left + kActionsSidePt, rowTop, rowWidth, rowHeight).toAlignedRect());

    qreal y = notch + kGlyphTopPt;
    // A symbol can be wider than its nominal size. The square is centred on the nominal box, so
    // one 8 larger starts 4 higher and 4 further left, while y below advances by the nominal size
    // and the title does not move between states.
    const qreal glyphSide = std::max<qreal>(kGlyphPointSize, m_glyph->sizeHint().width());
    m_glyph->setGeometry(
        QRectF(left + (width - glyphSide) / 2, y + (kGlyphPointSize - glyphSide) / 2, glyphSide, glyphSide)
            .toAlignedRect());
    y += kGlyphPointSize + kTitleTopPt;
    // The casts in this method hold because rebuild stores only PeekText in m_title, m_subtitle
    // and m_footer, and only a NotesCard in m_notes. Another widget type there needs a change here
    // too.
    auto *title = static_cast<PeekText *>(m_title);
    title->setGeometry(QRectF(left, y, width, title->lineHeight()).toAlignedRect());
    y += title->lineHeight() + kSubtitleTopPt;
    auto *subtitle = static_cast<PeekText *>(m_subtitle);
    const qreal subtitleWidth = width - 2 * kSubtitleSidePt;
    // The body's height is fixed per state, so a long message (a failure's) keeps its second
    // line only where that line ends clear of the action row; otherwise its one line is elided.
    subtitle->setMaxLines(kMaxLines);
    if (!m_buttons.isEmpty() || m_track) {
        const qreal room = rowTop - kMinGapAboveActionsPt - y;
        subtitle->setMaxLines(std::clamp(int(std::floor(room / subtitle->lineHeight())), 1, kMaxLines));
    }
    // Measured only after the limit is set, since heightFor counts no more lines than that limit.
    const qreal subtitleHeight = subtitle->heightFor(subtitleWidth);
    subtitle->setGeometry(QRectF(left + kSubtitleSidePt, y, subtitleWidth, subtitleHeight).toAlignedRect());
    y += subtitleHeight;
    // A null m_notes stays null through the cast, so states without a card skip this.
    if (auto *card = static_cast<NotesCard *>(m_notes)) {
        y += kCardTopPt;
        const qreal cardWidth = width - 2 * kCardSidePt;
        card->setGeometry(QRectF(left + kCardSidePt, y, cardWidth, card->heightFor(cardWidth)).toAlignedRect());
    }

    const qreal spacing = m_flow.state().kind == Kind::failed ? kFailedRowSpacingPt : kDownloadRowSpacingPt;
    qreal buttonsWidth = 0;
    for (const StyledButton *b : m_buttons)
        buttonsWidth += b->sizeHint().width();
    if (m_track) {
        // The bar takes what the buttons leave.
        const qreal trackWidth = rowWidth - buttonsWidth - (m_buttons.isEmpty() ? 0 : spacing);
        // Positions from here on are relative to m_actions, the parent of the bar and the buttons.
        // In a row 300 wide with one button of 60 and spacing 12, the bar is 228 long and the
        // button starts at 240.
        m_track->setGeometry(QRectF(0, (rowHeight - ProgressTrack::kHeightPt) / 2, trackWidth, ProgressTrack::kHeightPt)
                                 .toAlignedRect());
        qreal x = trackWidth + spacing;
        for (StyledButton *b : m_buttons) {
            b->setGeometry(
                QRectF(QPointF(x, (rowHeight - b->sizeHint().height()) / 2), QSizeF(b->sizeHint())).toAlignedRect());
            x += b->sizeHint().width() + spacing;
        }
        // The buttons already have their places beside the bar; going on would centre them over
        // it.
        return;
    }
    // Two buttons of 80 and 100 with spacing 10 make 190, so in a row 300 wide the first starts at
    // 55. Without buttons the gap count is held at 0.
    const qreal total = buttonsWidth + spacing * std::max<qsizetype>(0, m_buttons.size() - 1);
    qreal x = (rowWidth - total) / 2;
    for (StyledButton *b : m_buttons) {
        b->setGeometry(
            QRectF(QPointF(x, (rowHeight - b->sizeHint().height()) / 2), QSizeF(b->sizeHint())).toAlignedRect());
        x += b->sizeHint().width() + spacing;
    }
}
