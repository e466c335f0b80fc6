/*
 * Shows one selected day and brings it up to date from the view model. Clicks, drags and the month
 * button go through setSelected(), which moves the strip and then calls refresh(); the model's
 * observer and a 30-second clock call refresh() directly. refresh() updates the strip and the
 * month, has rebuildAgenda() feed or swap the widgets below, and lays everything out last, because
 * sizes depend on the new texts. m_now keeps the time of the last tick for the rows and the
 * up-next choice, while today() reads the clock afresh.
 */
#include "views/calendar/CalendarWidget.h"

#include "core/IcuFormat.h"
#include "core/Log.h"
#include "core/WallClock.h"
#include "model/NotchViewModel.h"
#include "services/CalendarController.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/calendar/DayStrip.h"
#include "views/calendar/EventList.h"
#include "views/calendar/EventRow.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

QFont monthFont()
{
    return Typeface::text(CalendarWidget::kMonthPt, QFont::Bold);
}

QFont upNextFont()
{
    return Typeface::text(CalendarWidget::kUpNextPt, QFont::Bold);
}

QColor quiet()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}

} // namespace

CalendarWidget::CalendarWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_selected(today())
    , m_now(WallClock::current())
    , m_shownToday(m_selected)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_month = new StyledButton(ButtonLabel::ofText({}, monthFont()), std::make_unique<PlainPressStyle>(), this);
    connect(m_month, &QAbstractButton::clicked, this, [this] { backToToday(); });
    // These widths set the cells' geometry, while DayCell sizes its drawn label by its own
    // constants. Both pairs are 28 and 36 and have to stay equal, or labels and cells no longer
    // match.
    m_strip = new DayStrip(kStripSpacing, kCellWidth, kSelectedCellWidth, this);
    connect(m_strip, &DayStrip::chosen, this, &CalendarWidget::select);

    // Comes after both children are made: refresh() uses m_month and m_strip without a null check.
    NotchViewing::observe(vm, this, [this] { refresh(); });
    m_clock.scheduleRepeating(kClockMs, [this] {
        m_now = WallClock::current();
        refresh();
    });
    refresh();
}

QDate CalendarWidget::today() const
{
    return WallClock::current().date();
}

QList<QDate> CalendarWidget::days(int daysShown, const QDate &today)
{
    // A setting of 0 becomes 1 and gives three days; 30 becomes 21 and gives 43.
    const int n = qBound(1, daysShown, kMaxDaysEachSide);
    QList<QDate> result;
    for (int k = -n; k <= n; ++k) {
        const QDate day = today.addDays(k);
        // An invalid `today` has no valid neighbours either, so the list can come back empty.
        if (day.isValid())
            result << day;
    }
    return result;
}

QList<QDate> CalendarWidget::days() const
{
    return days(m_vm.settings().calendarDaysShown(), today());
}

std::optional<CalendarEvent> CalendarWidget::upNext() const
{
    if (m_selected != today())
        return std::nullopt;
    // Asked at every paint and refresh: the day is walked again only when its events or the
    // clock changed (the list is shared with the controller, so telling that is cheap). Read
    // through a const list: a loop over the shared one would copy the whole day.
    const QList<CalendarEvent> events = m_vm.calendar().events(m_selected);
    if (m_upNext.now == m_now && m_upNext.events == events)
        return m_upNext.event;
    m_upNext = {events, m_now, std::nullopt};
    for (const CalendarEvent &event : events) {
        // Takes the first match in list order, and an event already running counts. At 10:15 a
        // meeting from 10:00 to 10:30 is taken, one that ended at 10:15 sharp is not.
        if (!event.isAllDay && event.end > m_now) {
            m_upNext.event = event;
            break;
        }
    }
    return m_upNext.event;
}

QString CalendarWidget::upNextText() const
{
    const auto event = upNext();
    if (!event)
        return {};
    const auto countdown = event->countdownText();
    // An event without a countdown gives no line at all, and layoutChildren() then keeps no room
    // for one.
    if (!countdown)
        return {};
    return event->title + QStringLiteral(" \u00b7 ") + *countdown;
}

QString CalendarWidget::emptyText() const
{
    // Also asked for while events are listed, because rebuildAgenda() compares this text to tell
    // whether anything changed.
    if (!m_vm.calendar().hasLoaded())
        return QStringLiteral("Loading\u2026");
    if (m_selected == today())
        return QStringLiteral("Nothing for today");
    // Formatted at noon, since a daylight-saving change can remove midnight in some time zones.
    return QStringLiteral("Nothing on ")
        + IcuFormat::date(QDateTime(m_selected, QTime(12, 0)), QStringLiteral("MMM d"));
}

void CalendarWidget::setSelected(const QDate &day, std::optional<Spring> spring)
{
    m_selected = day;
    // The strip is told before refresh(), which would otherwise find its selection out of date and
    // jump there without the spring.
    m_strip->setSelected(day, spring);
    refresh();
}

void CalendarWidget::select(const QDate &day, bool byDrag)
{
    setSelected(day, byDrag ? DayStrip::kDragSpring : DayStrip::kTapSpring);
    if (!byDrag)
        Haptics::alignment();
}

void CalendarWidget::backToToday()
{
    if (m_selected == today())
        return;
    setSelected(today(), DayStrip::kTapSpring);
    Haptics::alignment();
}

void CalendarWidget::snapIntoRange()
{
    const QList<QDate> offered = days();
    if (offered.isEmpty())
        return;
    // With one day each side, today the 10th and the 9th selected, midnight moves the range to
    // 10–12 and the selection to the 11th. A selected 10th stays, now as yesterday.
    if (m_selected < offered.first() || m_selected > offered.last())
        setSelected(today(), std::nullopt);
}

void CalendarWidget::showEvent(QShowEvent *)
{
    // refresh() snaps when the date changes, not when the setting does. A selection left outside
    // by a smaller setting is caught here, the next time the tab is shown.
    snapIntoRange();
}

void CalendarWidget::refresh()
{
    const QDate now = today();
    if (now != m_shownToday) {
        // Stored before the snap: that can call refresh() again through setSelected(), and the
        // inner call then skips this branch.
        m_shownToday = now;
        snapIntoRange();
    }
    CalendarController &calendar = m_vm.calendar();
    m_strip->setDays(days(), now, calendar.eventCounts());
    // Needed at the first refresh, when the strip has no day yet. After setSelected() the two
    // already agree, so a spring under way is not replaced by a jump.
    if (m_strip->selected() != m_selected)
        m_strip->setSelected(m_selected);

    m_monthText = IcuFormat::date(QDateTime(m_selected, QTime(12, 0)), QStringLiteral("MMM"));
    m_month->setLabel(ButtonLabel::ofText(m_monthText, monthFont(), m_selected == now ? Ink::primary() : Ink::today()));
    m_month->setToolTip(m_selected == now ? QString() : QStringLiteral("Back to today"));

    rebuildAgenda();
    // rebuildAgenda() returns early when the events are unchanged, so the rows get the new time
    // here.
    if (m_events)
        m_events->setNow(m_now);
    layoutChildren();
    // The up-next line is painted by this widget itself and can change while no child moves.
    update();
}

void CalendarWidget::rebuildAgenda()
{
    CalendarController &calendar = m_vm.calendar();
    const bool authorized = calendar.authorized();
    const QList<CalendarEvent> events = authorized ? calendar.events(m_selected) : QList<CalendarEvent>();
    const QString empty = emptyText();
    // m_shownEvents starts unset, so the first call builds something even for an empty day. Once
    // loaded, the empty text differs from day to day, so an event listed on two days in a row
    // still gets past this check and the second day starts its own list.
    if (m_shownEvents && *m_shownEvents == events && m_shownAuthorized == authorized && m_shownEmptyText == empty)
        return;
    m_shownEvents = events;
    m_shownAuthorized = authorized;
    m_shownEmptyText = empty;

    if (authorized && !events.isEmpty()) {
        // Deleting the widget clears its QPointer, so the null checks here and in layoutChildren()
        // see that it is gone.
        delete m_empty;
        // The list of the day shown takes the new events row by row and keeps its place;
        // another day starts at its top.
        if (m_list && m_listDay != m_selected)
            delete m_list;
        m_listDay = m_selected;
        if (!m_list) {
            m_events = new EventList([this](const CalendarEvent &event) { m_vm.calendar().openEvent(event); });
            m_list = new RenderableScrollView(Qt::Vertical, m_events, RenderableScrollView::Indicators::Hidden, this);
            m_list->show();
        }
        m_events->setEvents(events, m_now);
        Log::trace(QStringLiteral("calendar agenda: %1 rows").arg(events.size()));
        return;
    }

    delete m_list;
    delete m_empty;

    QString text = empty;
    m_emptySymbol = calendar.hasLoaded() ? QStringLiteral("calendar.badge.checkmark") : QStringLiteral("calendar");
    std::function<void()> action = [this] { m_vm.calendar().openCalendarApp(); };
    // Missing access takes precedence over both loading and an empty day, and the click then asks
    // for access instead of opening the calendar app.
    if (!authorized) {
        text = QStringLiteral("Allow calendar access");
        m_emptySymbol = QStringLiteral("calendar.badge.exclamationmark");
        action = [this] { m_vm.calendar().requestAccess(); };
    }
    ButtonLabel label;
    label.text = text;
    label.symbol = m_emptySymbol;
    // Text and symbol are captured by value because the label is painted long after this function
    // returns. Symbol, gap and text are centred as one block.
    label.draw = [text, symbol = m_emptySymbol](QPainter &painter, const QRectF &rect) {
        const QFont font = Typeface::text(kEmptyTextPt, QFont::Medium);
        const qreal symbolSide = Symbol::side(kEmptySymbolPt);
        const qreal textHeight = QFontMetricsF(font).height();
        const qreal top = rect.center().y() - (symbolSide + kEmptySpacing + textHeight) / 2;
        Symbol::paint(painter, symbol, QRectF(rect.center().x() - symbolSide / 2, top, symbolSide, symbolSide),
            kEmptySymbolPt, quiet());
        painter.save();
        painter.setFont(font);
        painter.setPen(quiet());
        drawElidedLine(painter, QRectF(rect.left(), top + symbolSide + kEmptySpacing, rect.width(), textHeight),
            Qt::AlignCenter, text);
        painter.restore();
    };
    m_empty = new StyledButton(label, std::make_unique<PlainPressStyle>(), this);
    connect(m_empty, &QAbstractButton::clicked, this, std::move(action));
    m_empty->show();
}

QList<EventRow *> CalendarWidget::rows() const
{
    return m_events ? m_events->rows() : QList<EventRow *>();
}

QRectF CalendarWidget::agendaRect() const
{
    // The height stops at zero when the widget is shorter than its header.
    return QRectF(0, kHeaderHeight, width(), qMax<qreal>(0, height() - kHeaderHeight));
}

void CalendarWidget::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void CalendarWidget::layoutChildren()
{
    // The day strip has room for its selected day first. A month name wider than what is left
    // (Arabic's full names in a narrow Nook) is drawn smaller, down to half its size, and then
    // cut with "…", or left out.
    // A point less than that: the button's width is its text's, rounded up.
    const qreal room = std::floor(width() - kHeaderSpacing - DayStrip::leastWidth(kSelectedCellWidth)) - 1;
    // Starts again from the full font and text; shrinking the current label would make the month
    // smaller at each layout. The copy keeps the colour refresh() gave it.
    ButtonLabel month = m_month->label();
    month.font = monthFont();
    month.text = m_monthText;
    const qreal advance = QFontMetricsF(month.font).horizontalAdvance(m_monthText);
    // A name 150 wide in a room of 120 is scaled by 0.97 × 120 / 150 = 0.776, from 27 to about 21
    // points; the 3 % is slack for widths that do not scale exactly. At 200 in 100 the factor
    // would be 0.485, so the limit of 0.5 applies and the text is elided as well.
    if (advance > room && advance > 0) {
        month.font.setPointSizeF(month.font.pointSizeF() * qMax(kLeastMonthScale, 0.97 * qMax<qreal>(0, room) / advance));
        month.text = elidedOrNothing(QFontMetricsF(month.font), m_monthText, room);
    }
    m_month->setLabel(month);
    m_month->setVisible(!month.text.isEmpty());
    // Read after setLabel(), since the size hint follows the label. Without a month the strip
    // starts at the left edge.
    const QSize monthSize = month.text.isEmpty() ? QSize() : m_month->sizeHint();
    m_month->setGeometry(0, int((kHeaderHeight - monthSize.height()) / 2), monthSize.width(), monthSize.height());
    const int stripLeft = month.text.isEmpty() ? 0 : monthSize.width() + int(kHeaderSpacing);
    m_strip->setGeometry(stripLeft, 0, qMax(0, width() - stripLeft), int(kHeaderHeight));

    const QRectF agenda = agendaRect();
    if (m_empty) {
        ButtonLabel label = m_empty->label();
        // The label fills the whole agenda, so a click anywhere in it triggers the action.
        label.drawSize = agenda.size();
        m_empty->setLabel(label);
        m_empty->setGeometry(agenda.toRect());
    }
    if (m_list) {
        qreal top = agenda.top();
        // Same text and font as in paintEvent(), which draws the line in the gap left here; change
        // both together.
        if (!upNextText().isEmpty())
            top += QFontMetricsF(upNextFont()).height() + kAgendaSpacing;
        m_list->setGeometry(QRectF(agenda.left(), top, agenda.width(), agenda.bottom() - top).toRect());
    }
}

void CalendarWidget::paintEvent(QPaintEvent *)
{
    // Without a list the centred state fills the agenda and leaves no gap for the line.
    if (!m_list)
        return;
    const QString line = upNextText();
    if (line.isEmpty())
        return;
    QPainter painter(this);
    const QFontMetricsF metrics(upNextFont());
    const QRectF agenda = agendaRect();
    const QRectF box(
        agenda.left() + kUpNextPadding, agenda.top(), agenda.width() - 2 * kUpNextPadding, metrics.height());
    painter.setFont(upNextFont());
    painter.setPen(Ink::today());
    // The title comes from outside: plain text, one line.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line, Qt::ElideRight, box.width()));
}
