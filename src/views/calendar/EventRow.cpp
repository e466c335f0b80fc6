/*
 * Draws one calendar event as a row and turns pointer input into opening the event, joining its
 * meeting or copying its link. setEvent() is where the Join button is made or deleted; sizeHint(),
 * placeJoin() and paintEvent() then follow from whether m_join is set. The clock comes in through
 * the constructor and setNow(); isPast() and isOngoing() compare the event with it, and the
 * colours and detail text are worked out from them at each paint. Hover events reach
 * setHovering(), which drives an animated value that repaints the row.
 */
#include "views/calendar/EventRow.h"

#include "views/calendar/JoinButtonStyle.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/NookMenu.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <utility>

namespace {

// heightFor() measures with this font and timeFont(), and paintEvent() draws with the same two, so
// the text block fits the height the list reserved.
QFont titleFont()
{
    return Typeface::text(EventRow::kTitlePt, QFont::DemiBold);
}

QFont timeFont()
{
    return Typeface::text(EventRow::kTimePt, QFont::Medium);
}

QFont nowFont()
{
    return Typeface::text(EventRow::kNowPt, QFont::Bold);
}

QFont locationFont()
{
    return Typeface::text(EventRow::kTimePt, QFont::Normal);
}

// Meeting links are https by the controller's rule; checked again where they leave us.
bool openable(const std::optional<QUrl> &url)
{
    return url && url->isValid() && url->scheme() == QLatin1String("https");
}

// Shared by the real button and by heightFor(), so a row is measured with the label it will hold.
ButtonLabel joinLabel()
{
    return ButtonLabel::ofText(QStringLiteral("Join"), JoinButtonStyle::font(), Qt::white);
}

} // namespace

// An empty `open` is allowed: the row then has no tooltip, no hover fill, no click and no "Open in
// Calendar" entry.
EventRow::EventRow(const CalendarEvent &event, const QDateTime &now, Open open, QWidget *parent)
    : QWidget(parent)
    , m_now(now)
    , m_open(std::move(open))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without this attribute Qt sends no hover events to event().
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover.setOnFrame([this] { update(); });
    if (m_open)
        setToolTip(QStringLiteral("Open in Calendar"));
    setEvent(event);
}

// Works for the first event and for later ones: the button is made or deleted only when the need
// for it changes, so an update that keeps its link keeps the same button.
void EventRow::setEvent(const CalendarEvent &event)
{
    m_event = event;
    if (hasJoin(m_event) && !m_join) {
        m_join = new StyledButton(joinLabel(), std::make_unique<JoinButtonStyle>(), this);
        connect(m_join, &QAbstractButton::clicked, this, [this] { join(); });
        placeJoin();
        // A child made after its parent is on screen stays hidden until it is shown.
        m_join->show();
        // sizeHint() depends on m_join, so the layout has to ask again.
        updateGeometry();
    } else if (!hasJoin(m_event) && m_join) {
        // m_join is null before the button's destructor runs, so nothing called meanwhile can
        // reach a half-deleted button.
        delete std::exchange(m_join, nullptr);
        updateGeometry();
    }
    // The link may have changed while the button stayed. m_join implies hasJoin(), so the optional
    // holds a URL here.
    if (m_join)
        m_join->setToolTip(m_event.meetingURL->toString());
    update();
}

bool EventRow::hasJoin(const CalendarEvent &event)
{
    return openable(event.meetingURL);
}

// The tallest of the two text lines, the bar and the capsule, plus the padding, rounded up. With
// 27.2 of text and no capsule: max(27.2, 22, 0) + 4 = 31.2, so 32. It needs no row, so a list can
// place events it has made no widget for.
int EventRow::heightFor(bool withJoin)
{
    const qreal text = QFontMetricsF(titleFont()).height() + QFontMetricsF(timeFont()).height();
    const qreal join = withJoin ? JoinButtonStyle().sizeFor(joinLabel()).height() : 0;
    return int(std::ceil(qMax(qMax(text, kBarHeight), join) + 2 * kVerticalPadding));
}

void EventRow::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    update();
}

// The end counts as past: an event ending at 10:00 is past at 10:00 sharp. All-day events are
// neither past nor ongoing.
bool EventRow::isPast() const
{
    return !m_event.isAllDay && m_event.end <= m_now;
}

// From the start up to but not including the end, so this and isPast() are never both true.
bool EventRow::isOngoing() const
{
    return !m_event.isAllDay && m_event.start <= m_now && m_event.end > m_now;
}

QColor EventRow::dim() const
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

QColor EventRow::titleColor() const
{
    return isPast() ? dim() : Ink::primary();
}

QColor EventRow::timeColor() const
{
    return isOngoing() ? Ink::today() : dim();
}

QString EventRow::detailText() const
{
    if (isOngoing())
        return QStringLiteral("now");
    if (m_event.location && !m_event.location->isEmpty())
        return QStringLiteral("\u00b7 ") + *m_event.location;
    return {};
}

QSize EventRow::sizeHint() const
{
    return QSize(200, heightFor(m_join != nullptr));
}

void EventRow::resizeEvent(QResizeEvent *)
{
    placeJoin();
}

// Right-aligned inside the padding and centred in height. In a row 200 wide, a capsule 40 wide
// starts at 200 - 6 - 40 = 154.
void EventRow::placeJoin()
{
    if (!m_join)
        return;
    const QSize size = m_join->sizeHint();
    m_join->setGeometry(
        int(width() - kHorizontalPadding - size.width()), (height() - size.height()) / 2, size.width(), size.height());
}

void EventRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The fill's own alpha is scaled by the animation: without glass, 0.05 at half way gives
    // 0.025.
    if (m_open && m_hover.value() > 0) {
        QColor fill = Ink::glass ? Ink::primary(0.06) : QColor::fromRgbF(1, 1, 1, 0.05f);
        fill.setAlphaF(fill.alphaF() * float(m_hover.value()));
        painter.fillPath(ContinuousShape::roundedRect(bounds, kCornerRadius), fill);
    }

    const QRectF inner = bounds.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    const QRectF bar(inner.left(), inner.center().y() - kBarHeight / 2, kBarWidth, kBarHeight);
    painter.fillPath(ContinuousShape::capsule(bar), m_event.color);

    // The bar covers 6 to 9, so the text starts at 9 + 6 = 15.
    const qreal textLeft = bar.right() + kSpacing;
    qreal textRight = inner.right();
    if (m_join)
        textRight = m_join->geometry().left() - kSpacerMinimum;
    // With a capsule starting at 154 the text ends at 150 and is 135 wide. In a very narrow row
    // the difference turns negative, hence the floor of 0.
    const qreal textWidth = qMax<qreal>(0, textRight - textLeft);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF timeMetrics(timeFont());
    const qreal textHeight = titleMetrics.height() + timeMetrics.height();
    const qreal top = inner.center().y() - textHeight / 2;

    // Event texts come from outside: drawn as plain text, one line, cut at the end.
    painter.setFont(titleFont());
    painter.setPen(titleColor());
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(m_event.title, Qt::ElideRight, textWidth));

    const QRectF detailLine(textLeft, top + titleMetrics.height(), textWidth, timeMetrics.height());
    const QString time = m_event.timeText();
    painter.setFont(timeFont());
    painter.setPen(timeColor());
    const QString shownTime = timeMetrics.elidedText(time, Qt::ElideRight, textWidth);
    painter.drawText(detailLine, Qt::AlignLeft | Qt::AlignVCenter, shownTime);
    // Starts after the time as drawn, cut or not, so the detail never overlaps it; what is left of
    // the line may be 0 wide.
    const qreal detailLeft = detailLine.left() + timeMetrics.horizontalAdvance(shownTime) + kDetailSpacing;
    const qreal detailWidth = qMax<qreal>(0, detailLine.right() - detailLeft);
    // The badge has its own font and colour, so it is drawn here and not through detailText(),
    // which puts "now" ahead of the location in the same way.
    if (isOngoing()) {
        painter.setFont(nowFont());
        painter.setPen(Ink::today());
        painter.drawText(QRectF(detailLeft, detailLine.top(), detailWidth, detailLine.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("now"));
    } else if (const QString detail = detailText(); !detail.isEmpty()) {
        painter.setFont(locationFont());
        painter.setPen(dim());
        painter.drawText(QRectF(detailLeft, detailLine.top(), detailWidth, detailLine.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(locationFont()).elidedText(detail, Qt::ElideRight, detailWidth));
    }
}

// The state is recorded even when the row can't be opened; only the fill's target stays 0 then.
void EventRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.easeTo(hovering && m_open ? 1 : 0, Animator::easeOut(), kHoverMs);
}

// An event that says nothing about hovering leaves the state alone, and every event still goes on
// to QWidget.
bool EventRow::event(QEvent *event)
{
    if (const std::optional<bool> hovering = NookMenu::hoverFor(*this, *event))
        setHovering(*hovering);
    return QWidget::event(event);
}

// Accepting the left press makes Qt send the matching release here; other buttons are ignored and
// pass on to the parent.
void EventRow::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Letting go outside the row cancels the click.
void EventRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
        m_open(m_event);
}

// The entries read m_event when triggered, not when the menu was made. The row is their context
// object, so they are disconnected if it is deleted while the menu exists.
QMenu *EventRow::makeMenu(QWidget *parent)
{
    QMenu *menu = NookMenu::make(parent);
    if (m_open)
        menu->addAction(QStringLiteral("Open in Calendar"), this, [this] { m_open(m_event); });
    if (openable(m_event.meetingURL)) {
        menu->addAction(QStringLiteral("Join Meeting"), this, [this] { join(); });
        menu->addAction(QStringLiteral("Copy Meeting Link"), this, [this] { copyLink(); });
    }
    return menu;
}

void EventRow::contextMenuEvent(QContextMenuEvent *event)
{
    NookMenu::popUp(makeMenu(this), event->globalPos(), [this] { followPointer(); });
}

void EventRow::followPointer()
{
    setHovering(NookMenu::pointerOver(*this));
}

// Tests the link again because this is public and the event may have changed since the button or
// menu entry was made.
void EventRow::join()
{
    if (openable(m_event.meetingURL))
        QDesktopServices::openUrl(*m_event.meetingURL);
}

void EventRow::copyLink()
{
    if (m_event.meetingURL)
        QGuiApplication::clipboard()->setText(m_event.meetingURL->toString());
}
