/*
 * Shows one of six faces, derived on demand from the meeting controller's state, the consent
 * setting and the stored sessions. A button passes its action to the controller or settings, or
 * moves the pager index; their signals come back to sync(), which shows the face's child widgets,
 * fills the transcript, then calls layoutFace() and asks for a repaint. Child widgets draw
 * themselves, while text, symbols and clock are painted here, so layout and painting must compute
 * the same positions. The centred faces share one row list for that, and the other two repeat the
 * same constants on both sides.
 */
#include "views/meetings/MeetingWidget.h"

#include "core/SystemColours.h"
#include "model/NotchViewModel.h"
#include "services/Settings.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/EdgeFade.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/meetings/RecordingDot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kCentredSpacingPt = 6;
constexpr qreal kFailureSpacingPt = 5;
constexpr qreal kRowSpacingPt = 5;
constexpr qreal kTailSpacingPt = 2;
constexpr qreal kRecordingRowHeightPt = 24;
constexpr qreal kStopButtonSizePt = 24;
constexpr qreal kDeleteButtonSizePt = 20;
// Handed to the style of both round icon buttons, stop and delete.
constexpr qreal kPressedScale = 0.86;
constexpr qreal kHeaderHeightPt = 16;
// Multiplies the alpha of the tertiary colour, for the chevrons and the painted position between
// them alike.
constexpr qreal kPagerOpacity = 0.9;
constexpr qreal kSpinnerSizePt = 16;

// The card's three text roles, chosen afresh at each drawing.
QColor primary()
{
    return DashboardInk::strong();
}

QColor secondary()
{
    return DashboardInk::secondary();
}

QColor tertiary()
{
    return DashboardInk::muted();
}

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.9 becomes
// 0.45. The colour is taken by value, so the caller's stays as it was.
QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// At most `maxLines` wrapped lines of `text`; the last one kept ends in an ellipsis when more
// would follow.
QString limitLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    // Breaks the text with the same font and width that the row is later drawn with, so the breaks
    // counted here are those the painter will need room for.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's start and length are read, since it decides how
        // much text the line takes.
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just its own share, so the
        // elision can tell whether more follows. With a limit of 4, three lines are stored as they
        // wrap and the fourth pass elides the rest; if the rest fits, it stays whole.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            // A negative start marks that the limit was reached, which the return below tests.
            start = -1;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // A text that ends before its last permitted line is returned untouched and left to the
    // painter to wrap; otherwise the kept lines are joined with hard breaks.
    return start < 0 ? lines.join(QLatin1Char('\n')) : text;
}

// One item of a centred face. The kind decides which fields count: symbols use text, color and
// symbolPt, texts use text, font and color, widgets only the pointer.
struct Row
{
    enum class Kind { symbol, text, widget };
    Kind kind = Kind::text;
    QString text; // the symbol name for a symbol
    QFont font;
    QColor color;
    qreal symbolPt = 0;
    // Borrowed from the card; a row list is a short-lived value and must not delete it.
    QWidget *widget = nullptr;
    // Empty until placeCentred() fills it in, so rows have to be placed before they are painted or
    // used as geometry.
    QRectF rect;
};

Row symbolRow(const QString &name, const QColor &color, qreal pointSize)
{
    Row row;
    row.kind = Row::Kind::symbol;
    row.text = name;
    row.color = color;
    row.symbolPt = pointSize;
    return row;
}

Row textRow(const QString &text, const QFont &font, const QColor &color)
{
    Row row;
    row.kind = Row::Kind::text;
    row.text = text;
    row.font = font;
    row.color = color;
    return row;
}

Row widgetRow(QWidget *widget)
{
    Row row;
    row.kind = Row::Kind::widget;
    row.widget = widget;
    return row;
}

StyledButton *surfaceButton(const QString &title, QWidget *parent)
{
    return new StyledButton(ButtonLabel::ofText(title), std::make_unique<SurfaceButtonStyle>(), parent);
}

} // namespace

// Builds the parts of all the faces at once and keeps them for the card's lifetime; changing face
// only shows and hides them. The session count is read in the initialiser list through m_meetings,
// which is declared before it and so is already bound.
MeetingWidget::MeetingWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_settings(vm.settings())
    , m_meetings(MeetingController::shared())
    , m_sessionCount(m_meetings.sessions().size())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_consent = surfaceButton(QStringLiteral("I'll say so"), this);
    connect(m_consent, &QAbstractButton::clicked, this, [this] { m_settings.setMeetingConsentAcknowledged(true); });
    m_record = surfaceButton(QStringLiteral("Record Meeting"), this);
    connect(m_record, &QAbstractButton::clicked, this, [this] { m_meetings.start(); });
    m_stop = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("stop.fill"), 11, primary()),
        std::make_unique<NotchIconButtonStyle>(kStopButtonSizePt, kPressedScale), this);
    m_stop->setToolTip(QStringLiteral("Stop recording"));
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_meetings.stop(); });
    m_ok = surfaceButton(QStringLiteral("OK"), this);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { m_meetings.clearError(); });
    m_copy = surfaceButton(QStringLiteral("Copy"), this);
    // The session is looked up at the click, so the copy follows the pager rather than whatever
    // was shown when the button was connected.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        const std::optional<MeetingSession> meeting = current();
        // Only a GUI application has a clipboard.
        if (meeting && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(copyText(*meeting));
        }
    });
    m_new = surfaceButton(QStringLiteral("New"), this);
    connect(m_new, &QAbstractButton::clicked, this, [this] { m_meetings.start(); });
    m_delete = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("trash"), 10, tertiary()),
        std::make_unique<NotchIconButtonStyle>(kDeleteButtonSizePt, kPressedScale), this);
    m_delete->setToolTip(QStringLiteral("Delete this meeting"));
    // Deletes the session the pager stands on, looked up at the click; with none to show, nothing
    // happens.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<MeetingSession> meeting = current())
            m_meetings.discard(*meeting);
    });
    m_older
        = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("chevron.left"), 9, faded(tertiary(), kPagerOpacity)),
            std::make_unique<PlainPressStyle>(), this);
    m_older->setToolTip(QStringLiteral("Older meeting"));
    connect(m_older, &QAbstractButton::clicked, this, [this] {
        // A higher index is an older session, as the list runs newest first. The clamp holds the
        // pager at the oldest: with three sessions, index 2 stays 2.
        m_index = std::min<int>(m_index + 1, int(browsing().size()) - 1);
        sync();
    });
    m_newer
        = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("chevron.right"), 9, faded(tertiary(), kPagerOpacity)),
            std::make_unique<PlainPressStyle>(), this);
    m_newer->setToolTip(QStringLiteral("Newer meeting"));
    connect(m_newer, &QAbstractButton::clicked, this, [this] {
        // Stops at index 0, the newest session.
        m_index = std::max(m_index - 1, 0);
        sync();
    });

    m_dot = new RecordingDot(kDotSizePt, this);
    m_spinner = new Spinner(tertiary(), this);
    m_messageArea = new QWidget(this); // carries the failure message's tooltip
    m_transcript = new KitLabel(QString(), Typeface::text(10), tertiary(), KitLabel::Wrap::Yes);
    m_transcript->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new RenderableScrollView(Qt::Vertical, m_transcript, RenderableScrollView::Indicators::Hidden, this);
    // The transcript fades out over the area's last points rather than ending on a cut line.
    EdgeFade::install(*m_scroll);

    connect(&m_meetings, &MeetingController::stateChanged, this, &MeetingWidget::sync);
    // Clock ticks and new transcript entries only need a repaint: the recording face's dot and
    // stop button have places that depend on neither, so the full sync() is spared.
    connect(&m_meetings, &MeetingController::elapsedChanged, this, qOverload<>(&QWidget::update));
    connect(&m_meetings, &MeetingController::transcriptChanged, this, qOverload<>(&QWidget::update));
    connect(&m_meetings, &MeetingController::lastSessionChanged, this, &MeetingWidget::sync);
    connect(&m_meetings, &MeetingController::sessionsChanged, this, &MeetingWidget::sessionsCountChanged);
    connect(&m_settings, &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::meetingConsentAcknowledged)
            sync();
    });
    // Has to come last, since sync() dereferences every child created above.
    sync();
}

// The controller's state outranks the consent setting: recording, summarising and failure are
// shown even while consent is unacknowledged. Only an idle controller leads on to the consent
// notice, then to a finished meeting if there is one, and else to the record button.
MeetingWidget::Face MeetingWidget::face() const
{
    switch (m_meetings.state().kind) {
    case MeetingController::State::Kind::recording:
        return Face::recording;
    case MeetingController::State::Kind::summarising:
        return Face::working;
    case MeetingController::State::Kind::failed:
        return Face::failure;
    case MeetingController::State::Kind::idle:
        break;
    }
    if (!m_settings.meetingConsentAcknowledged())
        return Face::consent;
    return current() ? Face::finished : Face::idle;
}

QStringList MeetingWidget::tail() const
{
    const QStringList all = m_meetings.runningTranscript();
    // With five entries the copy starts at index 2 and keeps three. With two, the difference is
    // -1, which is raised to 0 so that both are kept.
    return all.mid(std::max<qsizetype>(0, all.size() - kTailLines));
}

// Stored sessions come first; the controller's last session stands in only when none are stored,
// giving a list of one and therefore no pager.
QList<MeetingSession> MeetingWidget::browsing() const
{
    if (!m_meetings.sessions().isEmpty())
        return m_meetings.sessions();
    if (m_meetings.lastSession())
        return {*m_meetings.lastSession()};
    return {};
}

std::optional<MeetingSession> MeetingWidget::current() const
{
    const QList<MeetingSession> list = browsing();
    if (list.isEmpty())
        return std::nullopt;
    // The index is clamped on reading too, so a list that has shrunk under the pager still yields
    // its oldest entry: index 3 in a list of three reads entry 2.
    return list[std::min<qsizetype>(m_index, list.size() - 1)];
}

QString MeetingWidget::position() const
{
    const qsizetype count = browsing().size();
    // The index counts from 0 and the label from 1, so index 1 of three sessions reads "2/3".
    return count >= 2 ? QStringLiteral("%1/%2").arg(m_index + 1).arg(count) : QString();
}

// Title, summary and transcript are set apart by blank lines. Without a summary its part is left
// out altogether, and the transcript heading follows the title directly.
QString MeetingWidget::copyText(const MeetingSession &session)
{
    QString text = session.title + QStringLiteral("\n\n");
    if (session.summary)
        text += *session.summary + QStringLiteral("\n\n");
    return text + QStringLiteral("Transcript\n") + session.transcript();
}

// Only a changed count resets the pager. A signal that leaves the count alone, such as for an
// edited session, keeps the page but still refreshes what it shows.
void MeetingWidget::sessionsCountChanged()
{
    // Whenever a meeting is added, deleted or loaded the pager goes back to the newest.
    if (m_meetings.sessions().size() != m_sessionCount) {
        m_sessionCount = m_meetings.sessions().size();
        m_index = 0;
    }
    sync();
}

// The card's rectangle less the inset on each side: a 300 by 120 card leaves 280 by 100. Layout
// and painting both start from it.
QRectF MeetingWidget::content() const
{
    return QRectF(rect()).adjusted(kInsetPt, kInsetPt, -kInsetPt, -kInsetPt);
}

// Brings the child widgets into line with the current face and is safe to repeat, as it derives
// everything anew. The transcript's text must be set before layoutFace(), which measures its
// height.
void MeetingWidget::sync()
{
    const Face shown = face();
    m_consent->setVisible(shown == Face::consent);
    m_record->setVisible(shown == Face::idle);
    m_stop->setVisible(shown == Face::recording);
    m_dot->setVisible(shown == Face::recording);
    m_spinner->setVisible(shown == Face::working);
    m_ok->setVisible(shown == Face::failure);
    m_messageArea->setVisible(shown == Face::failure);
    const bool finished = shown == Face::finished;
    for (QWidget *part : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_new),
             static_cast<QWidget *>(m_delete), static_cast<QWidget *>(m_scroll)})
        part->setVisible(finished);
    // A single session has nowhere to page to, so both chevrons are hidden rather than disabled.
    const bool pager = finished && browsing().size() >= 2;
    m_older->setVisible(pager);
    m_newer->setVisible(pager);
    if (pager) {
        m_older->setEnabled(m_index < browsing().size() - 1);
        m_newer->setEnabled(m_index > 0);
    }
    // The painted message is cut to a few lines, so the tooltip carries it in full.
    if (shown == Face::failure)
        m_messageArea->setToolTip(Qt::convertFromPlainText(m_meetings.state().message)); // never rich text
    // The summary is preferred; without one the raw transcript takes its place in the fainter
    // colour.
    if (const std::optional<MeetingSession> meeting = current(); finished && meeting) {
        m_transcript->setText(meeting->summary ? *meeting->summary : meeting->transcript());
        m_transcript->setColor(meeting->summary ? secondary() : tertiary());
    }
    layoutFace();
    update();
}

// A resize leaves the face as it is, so only positions are worked out again.
void MeetingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFace();
}

namespace {

// The rows of a centred face, top to bottom, with the room each takes.
QList<Row> centredRows(MeetingWidget::Face face, const QString &message, qreal width, StyledButton *consent,
    StyledButton *record, StyledButton *ok, QWidget *spinner)
{
    // Both layoutFace() and paintCentred() build their rows here with the same arguments; that is
    // what keeps the buttons in the gaps the painted text leaves for them. A row added here
    // reaches both.
    QList<Row> rows;
    using Face = MeetingWidget::Face;
    switch (face) {
    case Face::consent:
        rows << symbolRow(QStringLiteral("hand.raised.fill"), secondary(), 18)
             << textRow(QStringLiteral("Tell the room first"), Typeface::text(12, QFont::DemiBold), primary())
             << textRow(QStringLiteral("Recording a call without saying so is illegal in some places. "
                                       "Quillbeam can't announce it for you."),
                    Typeface::text(10), tertiary())
             << widgetRow(consent);
        break;
    case Face::idle:
        rows << symbolRow(QStringLiteral("waveform"), secondary(), 22) << widgetRow(record)
             << textRow(QStringLiteral("Transcribes on this computer"), Typeface::text(10), tertiary());
        break;
    case Face::working:
        rows << widgetRow(spinner) << textRow(QStringLiteral("Writing it up…"), Typeface::text(10), tertiary());
        break;
    case Face::failure:
        rows << symbolRow(QStringLiteral("exclamationmark.triangle.fill"), QColor(SystemColour::orange), 15)
             << textRow(limitLines(message, Typeface::text(10), width, MeetingWidget::kFailureMaxLines),
                    Typeface::text(10), secondary())
             << widgetRow(ok);
        break;
    // The recording and finished faces have no centred rows, so their list is empty and the loops
    // over it do nothing.
    default:
        break;
    }
    return rows;
}

// A button's own size, or the fixed size of a part without one (the spinner).
QSize widgetSize(const QWidget &widget)
{
    const QSize hint = widget.sizeHint();
    return hint.isValid() ? hint : widget.size();
}

qreal rowHeight(const Row &row, qreal width)
{
    switch (row.kind) {
    case Row::Kind::symbol:
        return Symbol::side(row.symbolPt);
    case Row::Kind::text:
        // The rectangle is made far taller than any card so that the height found is that of the
        // whole wrapped text. The wrapping flag matches the one used for drawing; a difference
        // would make rows overlap or drift apart.
        return QFontMetricsF(row.font)
            .boundingRect(QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, row.text)
            .height();
    case Row::Kind::widget:
        return widgetSize(*row.widget).height();
    }
    return 0;
}

// Places the rows in the vertical middle of `area`.
void placeCentred(QList<Row> &rows, const QRectF &area, qreal spacing)
{
    // Gaps lie only between rows, one fewer than the rows. Heights of 20, 30 and 10 with spacing 6
    // total 72; in an area 100 high, 14 is left above and below, and the rows start 14, 40 and 76
    // down.
    qreal total = rows.isEmpty() ? 0 : spacing * qreal(rows.size() - 1);
    for (const Row &row : rows)
        total += rowHeight(row, area.width());
    // Rows taller than the area make this offset negative, so they overflow equally at top and
    // bottom.
    qreal y = area.top() + (area.height() - total) / 2;
    for (Row &row : rows) {
        const qreal height = rowHeight(row, area.width());
        qreal width = area.width();
        // A widget keeps its own width and is centred, while symbols and texts get the full width
        // and are centred within it when drawn.
        if (row.kind == Row::Kind::widget)
            width = widgetSize(*row.widget).width();
        row.rect = QRectF(area.center().x() - width / 2, y, width, height);
        y += height + spacing;
    }
}

} // namespace

// Positions the children of the current face only; hidden ones keep their old geometry until their
// face returns and sync() comes through here again.
void MeetingWidget::layoutFace()
{
    const QRectF area = content();
    const Face shown = face();
    const qreal spacing = shown == Face::failure ? kFailureSpacingPt : kCentredSpacingPt;
    // Must precede the row placement, which may fall back on the spinner's actual size.
    m_spinner->setFixedSize(QSizeF(kSpinnerSizePt, kSpinnerSizePt).toSize());
    QList<Row> rows
        = centredRows(shown, m_meetings.state().message, area.width(), m_consent, m_record, m_ok, m_spinner);
    placeCentred(rows, area, spacing);
    // Widgets take the places reserved for them. On the failure face the one text row is the
    // message, and the tooltip area is laid over it.
    for (const Row &row : rows) {
        if (row.kind == Row::Kind::widget)
            row.widget->setGeometry(row.rect.toAlignedRect());
        else if (shown == Face::failure && row.kind == Row::Kind::text)
            m_messageArea->setGeometry(row.rect.toAlignedRect());
    }

    if (shown == Face::recording) {
        // The dot is centred in the recording row: 8 points in 24 leaves 8 above it. The stop
        // button is as tall as the row and needs no offset.
        const qreal rowTop = area.top();
        m_dot->setGeometry(
            QRectF(area.left(), rowTop + (kRecordingRowHeightPt - kDotSizePt) / 2, kDotSizePt, kDotSizePt)
                .toAlignedRect());
        m_stop->setGeometry(
            QRectF(area.right() - kStopButtonSizePt, rowTop, kStopButtonSizePt, kStopButtonSizePt).toAlignedRect());
    }

    if (shown == Face::finished) {
        // Header: the pager at its trailing end.
        const QSizeF chevron = m_newer->sizeHint();
        const qreal pagerTop = area.top() + (kHeaderHeightPt - chevron.height()) / 2;
        const QFontMetricsF positionMetrics(Typeface::digits(9, QFont::DemiBold));
        const qreal positionWidth = positionMetrics.horizontalAdvance(position());
        const QRectF newer(area.right() - chevron.width(), pagerTop, chevron.width(), chevron.height());
        // Worked out from the right edge inwards: newer chevron, 2 points, the position text, 2
        // points, older chevron. With chevrons 10 wide, a text 15 wide and a right edge at 290,
        // newer starts at 280 and older at 251.
        const QRectF older(
            newer.left() - 2 - positionWidth - 2 - chevron.width(), pagerTop, chevron.width(), chevron.height());
        m_newer->setGeometry(newer.toAlignedRect());
        m_older->setGeometry(older.toAlignedRect());

        // Buttons along the bottom.
        const QSizeF copy = m_copy->sizeHint();
        const QSizeF fresh = m_new->sizeHint();
        // The tallest of the three sets the height of the bottom row, and each button is centred
        // within it.
        const qreal buttonsHeight = std::max({copy.height(), fresh.height(), kDeleteButtonSizePt});
        const qreal buttonsTop = area.bottom() - buttonsHeight;
        m_copy->setGeometry(
            QRectF(QPointF(area.left(), buttonsTop + (buttonsHeight - copy.height()) / 2), copy).toAlignedRect());
        m_new->setGeometry(QRectF(
            QPointF(area.left() + copy.width() + kCentredSpacingPt, buttonsTop + (buttonsHeight - fresh.height()) / 2),
            fresh)
                               .toAlignedRect());
        m_delete->setGeometry(QRectF(area.right() - kDeleteButtonSizePt,
            buttonsTop + (buttonsHeight - kDeleteButtonSizePt) / 2, kDeleteButtonSizePt, kDeleteButtonSizePt)
                                  .toAlignedRect());

        // The transcript takes what is left between the title and the buttons.
        const qreal titleHeight = QFontMetricsF(Typeface::text(10, QFont::Medium)).height();
        // Header, gap, title line, gap: the same steps and title font as in paintFinished(), so a
        // change to either must be made in both or the transcript will cover the title.
        const qreal top = area.top() + kHeaderHeightPt + kRowSpacingPt + titleHeight + kRowSpacingPt;
        // Whole lines only: the area's edge falls between two lines, never through one.
        const qreal line = QFontMetricsF(m_transcript->font()).lineSpacing();
        // A card too short for all its parts gives the transcript no room rather than a negative
        // height.
        const qreal room = std::max<qreal>(0, buttonsTop - kRowSpacingPt - top);
        // With 70 points of room and lines of 12, five lines fit and the area is 60 high. The test
        // on the line height avoids a division by zero.
        const QRectF scroll(area.left(), top, area.width(), line > 0 ? std::floor(room / line) * line : room);
        m_scroll->setGeometry(scroll.toAlignedRect());
        m_transcript->setFixedWidth(m_scroll->width());
        const int natural = m_transcript->heightForWidth(m_scroll->width());
        // A short text is stretched to fill the view, while a longer one keeps its natural height,
        // which gives the view something to scroll.
        m_transcript->setFixedHeight(std::max(natural, m_scroll->height()));
        // Only a transcript that goes on below fades, over its last whole line, which stays
        // legible to its descenders.
        EdgeFade::bottomFade(
            *m_scroll, natural > m_scroll->height() ? std::max(line, kFadeHeightPt) : 0, kFadeEndOpacity);
    }
}

// The kept face decides the painter: recording and finished have their own, and the four others
// share the centred one.
void MeetingWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Face shown = face();
    switch (shown) {
    case Face::recording:
        paintRecording(painter);
        break;
    case Face::finished:
        if (const std::optional<MeetingSession> meeting = current())
            paintFinished(painter, *meeting);
        break;
    default:
        paintCentred(painter, shown);
        break;
    }
}

// Rebuilds and places the rows as layoutFace() did, so the spacing chosen here must match the one
// there. Widget rows are skipped when drawing; they only hold their place in the column.
void MeetingWidget::paintCentred(QPainter &painter, Face shown)
{
    const QRectF area = content();
    QList<Row> rows
        = centredRows(shown, m_meetings.state().message, area.width(), m_consent, m_record, m_ok, m_spinner);
    placeCentred(rows, area, shown == Face::failure ? kFailureSpacingPt : kCentredSpacingPt);
    for (const Row &row : rows) {
        if (row.kind == Row::Kind::symbol) {
            Symbol::paint(painter, row.text, row.rect, row.symbolPt, row.color);
        } else if (row.kind == Row::Kind::text) {
            painter.setFont(row.font);
            painter.setPen(row.color);
            painter.drawText(row.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, row.text);
        }
    }
}

void MeetingWidget::paintRecording(QPainter &painter)
{
    const QRectF area = content();
    // The clock starts 6 points after the dot and ends 6 before the stop button: in an area 280
    // wide that leaves 280 - 14 - 30 = 236.
    const QRectF clockRect(area.left() + kDotSizePt + 6, area.top(),
        area.width() - kDotSizePt - 6 - kStopButtonSizePt - 6, kRecordingRowHeightPt);
    painter.setFont(Typeface::digits(13, QFont::DemiBold));
    painter.setPen(primary());
    painter.drawText(clockRect, Qt::AlignLeft | Qt::AlignVCenter, MeetingController::clock(m_meetings.elapsed()));

    const QFont font = Typeface::text(10);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    qreal y = area.top() + kRecordingRowHeightPt + kRowSpacingPt;
    const QStringList entries = tail();
    if (entries.isEmpty()) {
        painter.setPen(tertiary());
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
            QStringLiteral("Listening…"));
        return;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A long entry keeps its end in view: its start gives way.
        const QString line = metrics.elidedText(
            QString(entries[i]).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideLeft, area.width());
        painter.setPen(i == entries.size() - 1 ? tertiary() : secondary());
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
        y += metrics.height() + kTailSpacingPt;
    }
}

// Paints the header and title around the child widgets that layoutFace() has placed. The x
// position moves along the header, each part starting 6 points after the measured end of the one
// before.
void MeetingWidget::paintFinished(QPainter &painter, const MeetingSession &meeting)
{
    const QRectF area = content();
    const QRectF header(area.left(), area.top(), area.width(), kHeaderHeightPt);
    qreal x = area.left();
    const qreal tick = Symbol::side(11);
    Symbol::paint(painter, QStringLiteral("checkmark.circle.fill"),
        QRectF(x, header.center().y() - tick / 2, tick, tick), 11, QColor(SystemColour::green));
    x += tick + 6;
    const QFont clockFont = Typeface::digits(12, QFont::DemiBold);
    const QString clock = MeetingController::clock(meeting.duration);
    painter.setFont(clockFont);
    painter.setPen(primary());
    painter.drawText(
        QRectF(x, header.top(), area.right() - x, header.height()), Qt::AlignLeft | Qt::AlignVCenter, clock);
    x += QFontMetricsF(clockFont).horizontalAdvance(clock) + 6;
    painter.setFont(Typeface::text(10));
    painter.setPen(tertiary());
    painter.drawText(QRectF(x, header.top(), area.right() - x, header.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("· %1 lines").arg(meeting.lines.size()));

    const QString shownPosition = position();
    if (!shownPosition.isEmpty()) {
        painter.setFont(Typeface::digits(9, QFont::DemiBold));
        painter.setPen(faded(tertiary(), kPagerOpacity));
        // Read back from the chevrons' real geometry, so it follows their rounding to whole
        // pixels. QRect's right() is its last pixel inside, hence the 1 added and taken off: older
        // over 251 to 260 and newer from 280 give a gap from 261, 19 wide.
        const QRectF between(m_older->geometry().right() + 1, header.top(),
            m_newer->geometry().left() - m_older->geometry().right() - 1, header.height());
        painter.drawText(between, Qt::AlignCenter, shownPosition);
    }

    const QFont titleFont = Typeface::text(10, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(secondary());
    // The title has one line only, elided at its end, because the transcript's top allows for a
    // single line's height.
    painter.drawText(QRectF(area.left(), header.bottom() + kRowSpacingPt, area.width(), titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignTop, titleMetrics.elidedText(meeting.title, Qt::ElideRight, area.width()));
}
