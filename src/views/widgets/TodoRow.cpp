/*
 * Shows one task and turns clicks, menu choices and finished edits into calls on the to-do
 * controller. refresh() derives labels, colours and the two wanted flags from the task and the
 * hover and edit state, parts() turns them into widths, and layoutChildren() places the children
 * and sets the title rectangle that paintEvent() draws in. The row does not change its own task:
 * new state shows once setItem() brings it. Editing is asked for and ended through the two
 * callbacks, and the owner answers with setEditing().
 */
#include "views/widgets/TodoRow.h"

#include "core/LocalCalendar.h"
#include "core/RenderMode.h"
#include "core/WallClock.h"
#include "services/TodoController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NookMenu.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RowLayout.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/widgets/NookTextField.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <utility>

namespace {

// Measuring, painting and the inline editor share this font, so the title keeps its size and line
// when an edit begins.
QFont titleFont()
{
    return Typeface::text(TodoRow::kTitlePt, QFont::Medium);
}

QFont badgeFont()
{
    return Typeface::text(TodoRow::kBadgePt, QFont::Bold);
}

// A due preset as a calendar offset and a local time of day, turned into a date only when its
// action is chosen.
struct DueEntry
{
    const char *title;
    int days;
    int hour;
    int minute;
};

// "Next Week" is seven days on, not the coming Monday: chosen on a Wednesday it gives the next
// Wednesday at 9:00. "Today" uses the day's last minute.
constexpr DueEntry kDueEntries[] = {{"Today", 0, 23, 59}, {"Tomorrow", 1, 9, 0}, {"Next Week", 7, 9, 0}};

} // namespace

TodoRow::TodoRow(const TodoItem &item, TodoController &todos, std::function<void()> beginEditing,
    std::function<void()> endEditing, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_todos(todos)
    , m_beginEditing(std::move(beginEditing))
    , m_endEditing(std::move(endEditing))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent() reads the fade's value, so each animation frame needs a repaint.
    m_hover.setOnFrame([this] { update(); });

    m_check = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("circle"), kCheckPt, Ink::faint()),
        std::make_unique<PlainPressStyle>(), this);
    m_check->setReplaceTransition(true);
    // The task is read at the click, not captured, so a row since given another task toggles the
    // one it now shows.
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_todos.toggleDone(m_item); });

    m_star = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("star"), kStarPt, Ink::faint()),
        std::make_unique<PlainPressStyle>(), this);
    connect(m_star, &QAbstractButton::clicked, this, [this] { m_todos.toggleFavorite(m_item); });

    m_badge = new KitLabel(QString(), badgeFont(), Ink::faint(), KitLabel::Wrap::No, this);
    // Comes last because refresh() uses the check, star and badge without testing for null.
    refresh();
}

TodoRow::~TodoRow() = default;

// With the same id the task's data is replaced and an open editor and the hover stay. With another
// id both are cleared first, so nothing of the old task shows on the new one.
void TodoRow::setItem(const TodoItem &item)
{
    if (item.id != m_item.id) {
        // An edit of a task that left the list is dropped, not given to this one.
        dropEditor();
        m_isEditing = false;
        m_hovering = false;
        // Jumps instead of easing, or the old task's highlight would fade out over the new task.
        m_hover.jumpTo(0);
    }
    m_item = item;
    refresh();
}

// Called for a row whenever the list places it, so an unchanged value has to return early;
// otherwise a running editor would be built again and its text lost. In render mode only the flag
// changes and the title is still painted.
void TodoRow::setEditing(bool editing)
{
    if (editing == m_isEditing)
        return;
    // Set before the rename below, which can lead back here through the controller's signal; the
    // nested call then finds the value unchanged and returns.
    m_isEditing = editing;
    if (editing && !RenderMode::isActive) {
        m_editor = NookTextField::lineEdit(titleFont(), Ink::primary(), QString(), Ink::faint(), this);
        m_editor->setMaxLength(int(TodoController::kMaxTitleLength));
        m_editor->setText(m_item.title);
        // Return and losing the focus both end the edit.
        connect(m_editor, &QLineEdit::editingFinished, this, &TodoRow::commit);
        // A child made after its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
    } else if (!editing && m_editor) {
        // The edit moved to another row: what was typed is kept, as when the focus leaves.
        m_todos.rename(m_item, dropEditor());
    }
    refresh();
}

// Clears m_editor before anything else, so a nested call finds no editor and returns an empty
// string.
QString TodoRow::dropEditor()
{
    QLineEdit *editor = std::exchange(m_editor, nullptr);
    if (!editor)
        return {};
    // Hiding a focused line edit takes its focus, which emits editingFinished. Disconnecting first
    // keeps that from reaching commit().
    editor->disconnect(this);
    const QString draft = editor->text();
    editor->hide();
    editor->deleteLater(); // it may be inside its own signal
    return draft;
}

void TodoRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
    // The star follows the hover at once, while only the highlight fades.
    refresh();
}

// Return and the focus loss after it can both arrive here; the second finds no editor and does
// nothing. m_isEditing stays true until the owner answers m_endEditing with setEditing(false),
// which then has no editor left to rename from.
void TodoRow::commit()
{
    if (!m_isEditing || !m_editor)
        return;
    // The controller ignores a blank title, so the old one stays.
    m_todos.rename(m_item, dropEditor());
    if (m_endEditing)
        m_endEditing();
}

// Days are added to the calendar day, not to the time: from Friday 22:30, one day at 9:00 gives
// Saturday 9:00, not a moment 24 hours on. An invalid result becomes an empty optional.
std::optional<QDateTime> TodoRow::duePreset(int days, int hour, int minute, const QDateTime &now)
{
    const QDateTime due = LocalCalendar::at(LocalCalendar::day(now).addDays(days), hour, minute);
    return due.isValid() ? std::optional(due) : std::nullopt;
}

// Done is tested first, so a finished task never shows the overdue colour, even past its date.
QColor TodoRow::checkColor() const
{
    if (m_item.done)
        return Ink::accent();
    if (m_item.isOverdue())
        return Ink::overdue();
    return Ink::faint();
}

void TodoRow::refresh()
{
    // One reading of the clock serves the badge's text, colour and tooltip, so they cannot
    // disagree around a deadline.
    const QDateTime now = WallClock::current();
    const QString check = m_item.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    m_check->setLabel(ButtonLabel::ofSymbol(check, kCheckPt, checkColor()));
    m_check->setToolTip(m_item.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"));

    const std::optional<QString> due = m_item.dueText(now);
    const bool showBadge = !m_isEditing && !m_item.done && due.has_value();
    // Only a wish: layoutChildren() sets the real visibility, since a narrow row may leave the
    // badge out.
    m_badgeWanted = showBadge;
    if (showBadge) {
        const bool overdue = m_item.isOverdue(now);
        m_badge->setText(*due);
        // Overdue wins over today: a task that is both gets the overdue colour.
        m_badge->setColor(overdue ? Ink::overdue() : m_item.isDueToday(now) ? Ink::today() : Ink::faint());
        m_badge->setToolTip(overdue ? QStringLiteral("Overdue") : QStringLiteral("Due %1").arg(*due));
    }

    // A favourite keeps its star; other tasks offer one only under the pointer. During an edit
    // neither star nor badge is wanted, which leaves their room to the editor.
    const bool showStar = !m_isEditing && (m_item.favorite || m_hovering);
    m_starWanted = showStar;
    m_star->setLabel(ButtonLabel::ofSymbol(m_item.favorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
        kStarPt, m_item.favorite ? favouriteColor() : Ink::faint()));
    m_star->setToolTip(m_item.favorite ? QStringLiteral("Unfavourite") : QStringLiteral("Favourite"));
    // Has to follow the label changes above, because the widths come from the children's size
    // hints.
    layoutChildren();
    update();
}

int TodoRow::rowHeight()
{
    return int(std::ceil(qMax(Symbol::side(kCheckPt), QFontMetricsF(titleFont()).height()) + 2 * kPaddingY));
}

QSize TodoRow::sizeHint() const
{
    const QList<RowLayout::Part> wanted = parts();
    // One gap fewer than parts: check, title and badge start from 16 of padding and 14 of gaps, 30
    // in all.
    qreal natural = 2 * kPaddingX + kSpacing * (wanted.size() - 1);
    for (const RowLayout::Part &part : wanted)
        natural += part.natural + part.gapAfter;
    return QSize(int(std::ceil(natural)), rowHeight());
}

QSize TodoRow::minimumSizeHint() const
{
    // Laid out at whatever width the list gives it: parts give way, the title elides.
    return QSize(0, sizeHint().height());
}

void TodoRow::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// The order is a contract with layoutChildren(): check at 0, title at 1, then the badge and star
// if wanted.
QList<RowLayout::Part> TodoRow::parts() const
{
    // Check, title, then due badge and star at the trailing end; the star goes first, then the
    // badge, before the title is cut below a few letters.
    QList<RowLayout::Part> wanted;
    const qreal check = m_check->sizeHint().width();
    wanted << RowLayout::Part {check, check, kCheckImportance, false, 0};
    const QFontMetricsF metrics(titleFont());
    const bool editing = m_isEditing && !RenderMode::isActive;
    // While the editor is open the title's text asks for no width; layoutChildren() stretches the
    // editor to the right edge instead.
    const qreal title = editing ? 0 : metrics.horizontalAdvance(m_item.title);
    wanted << RowLayout::Part {title, RowLayout::leastTextWidth(metrics, m_item.title), 0, true, kSpacerMinimum};
    if (m_badgeWanted) {
        const qreal badge = m_badge->sizeHint().width();
        wanted << RowLayout::Part {badge, badge, kBadgeImportance, false, 0};
    }
    if (m_starWanted) {
        const qreal star = m_star->sizeHint().width();
        wanted << RowLayout::Part {star, star, kStarImportance, false, 0};
    }
    return wanted;
}

void TodoRow::layoutChildren()
{
    const qreal side = RowLayout::padding(width(), kPaddingX);
    const QRectF inner = QRectF(rect()).adjusted(side, kPaddingY, -side, -kPaddingY);
    const qreal midY = inner.center().y();
    const QList<RowLayout::Part> wanted = parts();
    const QList<RowLayout::Placed> placed = RowLayout::lay(wanted, inner.left(), inner.width(), kSpacing);
    const auto place = [&](QWidget *widget, const RowLayout::Placed &at) {
        widget->setVisible(at.shown);
        if (!at.shown)
            return;
        const QSize size = widget->sizeHint();
        widget->setGeometry(QRectF(at.left, midY - size.height() / 2.0, at.width, size.height()).toAlignedRect());
    };
    place(m_check, placed[0]);
    // Places 0 and 1 are the check and title. A star without a badge is at 2, with one at 3.
    qsizetype next = 2;
    place(m_badge, m_badgeWanted ? placed[next++] : RowLayout::Placed {});
    place(m_star, m_starWanted ? placed[next++] : RowLayout::Placed {});
    const qreal lineHeight = QFontMetricsF(titleFont()).height();
    const RowLayout::Placed &title = placed[1];
    // The editor takes the whole room the badge and star leave.
    const qreal titleRight = m_isEditing && !RenderMode::isActive ? inner.right() : title.left + title.width;
    // Clamped at zero, so a very narrow row gives an empty rectangle, not a negative width.
    m_titleRect = QRectF(title.left, midY - lineHeight / 2, qMax<qreal>(0, titleRight - title.left), lineHeight);
    if (m_editor)
        m_editor->setGeometry(m_titleRect.toAlignedRect());
}

void TodoRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_hover.value() > 0) {
        painter.setPen(Qt::NoPen);
        // The fade scales the fill's opacity: halfway through, 0.05 becomes 0.025.
        painter.setBrush(Ink::primary(kHoverFill * m_hover.value()));
        painter.drawPath(ContinuousShape::roundedRect(QRectF(rect()), kCornerRadius));
    }
    // The editor draws the text itself; painting the title too would show it twice.
    if (m_editor)
        return;
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QColor colour = m_item.done ? Ink::faint() : Ink::primary();
    painter.setFont(font);
    painter.setPen(colour);
    const QString title = elidedOrNothing(metrics, m_item.title, m_titleRect.width());
    drawLine(painter, m_titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    // The strike is as long as the text drawn, which may be elided, and is left out when no text
    // fits.
    if (m_item.done && !title.isEmpty()) {
        // The strike runs through the middle of the lower-case letters.
        const qreal y = m_titleRect.top() + metrics.ascent() - metrics.xHeight() / 2;
        painter.setPen(QPen(Ink::faint(), 1));
        painter.drawLine(
            QPointF(m_titleRect.left(), y), QPointF(m_titleRect.left() + metrics.horizontalAdvance(title), y));
    }
}

// An empty answer from hoverFor() leaves the hover as it is; the event goes on to QWidget either
// way.
bool TodoRow::event(QEvent *event)
{
    if (const std::optional<bool> hovering = NookMenu::hoverFor(*this, *event))
        setHovering(*hovering);
    return QWidget::event(event);
}

// Asks the owner instead of calling setEditing() here, as the owner records which single task is
// being edited.
void TodoRow::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_beginEditing)
        m_beginEditing();
}

QMenu *TodoRow::makeContextMenu(QWidget *parent)
{
    QMenu *menu = NookMenu::make(parent);
    // The row may be rebuilt while the menu is open; the actions act on the task as it was.
    const TodoItem item = m_item;
    // The controller and task are captured without the row, so these actions still work if the row
    // is deleted while the menu is open.
    TodoController *todos = &m_todos;
    // Renaming needs the row itself, so its action does nothing once the row is gone.
    const QPointer<TodoRow> self(this);
    menu->addAction(QStringLiteral("Rename…"), menu, [self] {
        if (self && self->m_beginEditing)
            self->m_beginEditing();
    });
    menu->addAction(item.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"), menu,
        [todos, item] { todos->toggleDone(item); });
    menu->addAction(item.favorite ? QStringLiteral("Unfavourite") : QStringLiteral("Favourite"), menu,
        [todos, item] { todos->toggleFavorite(item); });
    menu->addSeparator();
    QMenu *due = menu->addMenu(QStringLiteral("Due"));
    for (const DueEntry &entry : kDueEntries) {
        due->addAction(QString::fromLatin1(entry.title), menu, [todos, item, entry] {
            // The clock is read when the action is chosen: with the menu opened at 23:59 and used
            // at 00:01, "Tomorrow" counts from the new day.
            todos->setDue(item, duePreset(entry.days, entry.hour, entry.minute, WallClock::current()));
        });
    }
    if (item.dueDate) {
        due->addSeparator();
        due->addAction(QStringLiteral("Clear Due Date"), menu, [todos, item] { todos->setDue(item, std::nullopt); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), menu, [todos, item] { todos->remove(item); });
    return menu;
}

void TodoRow::contextMenuEvent(QContextMenuEvent *event)
{
    NookMenu::popUp(makeContextMenu(this), event->globalPos(), [this] { followPointer(); });
}

// Takes the hover from where the pointer is now, not from the last hover event.
void TodoRow::followPointer()
{
    setHovering(NookMenu::pointerOver(*this));
}
