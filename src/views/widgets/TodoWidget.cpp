/*
 * Runs the to-do tab: an entry bar with a counter, an optional notice, and the scrolling list or a
 * painted empty state. Submitted text goes to the controller, whose signals lead back to
 * refresh(), which reloads the list, sets the counter and notice and then lays everything out.
 * m_editing is the one record of the task being edited; setEditing() and the list's placing
 * callback pass it on to the rows. Layout and painting both start from fieldRect(), so the painted
 * bar and the widgets on it line up.
 */
#include "views/widgets/TodoWidget.h"

#include "core/RenderMode.h"
#include "services/TodoController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/widgets/NookTextField.h"
#include "views/widgets/TodoList.h"
#include "views/widgets/TodoRow.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Shown by the line edit, or painted in its place in render mode.
const QString kPlaceholder = QStringLiteral("New task…");

QFont fieldFont()
{
    return Typeface::text(TodoWidget::kFieldTextPt, QFont::Medium);
}

QFont emptyTitleFont()
{
    return Typeface::text(TodoWidget::kEmptyTitlePt, QFont::Medium);
}

QFont emptyNoteFont()
{
    return Typeface::text(TodoWidget::kEmptyNotePt);
}

// Fits the taller of a text line and the plus symbol, rounded up to a whole number so the space
// below starts on one.
qreal fieldHeight()
{
    const qreal content = qMax(QFontMetricsF(fieldFont()).height(), Symbol::side(TodoWidget::kPlusPt));
    return std::ceil(content + 2 * TodoWidget::kFieldPaddingY);
}

} // namespace

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QString &TodoWidget::fieldHelp()
{
    static const QString text
        = QStringLiteral("Enter to add. End with \"tomorrow\", \"friday\" or \"next week\" to set a due date.");
    return text;
}

TodoWidget::TodoWidget(NotchViewModel &, QWidget *parent)
    : QWidget(parent)
    , m_todos(TodoController::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // In render mode m_field stays null, which is why submit(), the layout, the painting and the
    // mouse handler all test it.
    if (!RenderMode::isActive) {
        m_field = NookTextField::lineEdit(fieldFont(), Ink::primary(), kPlaceholder, Ink::faint(), this);
        m_field->setToolTip(fieldHelp());
        // A task's title and its due words; a paste takes no more, and says so.
        m_field->setMaxLength(int(TodoController::kMaxEntryLength));
        connect(m_field, &QLineEdit::returnPressed, this, &TodoWidget::submit);
    }
    m_clear = new StyledButton(
        ButtonLabel::ofSymbol(QStringLiteral("checkmark.circle.badge.xmark"), kCounterPt, Ink::faint()),
        std::make_unique<PlainPressStyle>(), this);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_todos.clearCompleted(); });
    m_count
        = new KitLabel(QString(), Typeface::digits(kCounterPt, QFont::Bold), Ink::faint(), KitLabel::Wrap::No, this);

    m_notice = new KitLabel(
        QString(), Typeface::text(TodoWidget::kEmptyNotePt), Ink::secondary(), KitLabel::Wrap::Yes, this);
    m_notice->hide();

    // The row's callback needs the row, which does not exist yet when the callback is made. A
    // shared pointer holder is therefore captured empty and filled once the row is built; being a
    // QPointer, it turns null if the row is deleted. The second function runs for each row placed,
    // so a row that scrolls in or changes task learns whether it is the edited one.
    m_list = new TodoList(
        int(kRowSpacing),
        [this](const TodoItem &item, QWidget *parent) {
            // Rows are given other tasks as the list scrolls: an edit begins on the task the row holds.
            auto self = std::make_shared<QPointer<TodoRow>>();
            *self = new TodoRow(
                item, m_todos,
                [this, self] {
                    if (*self)
                        setEditing((*self)->item().id);
                },
                [this] { setEditing(std::nullopt); }, parent);
            return self->data();
        },
        [this](TodoRow &row) { row.setEditing(m_editing == row.item().id); });
    m_scroll = new RenderableScrollView(Qt::Vertical, m_list, RenderableScrollView::Indicators::Hidden, this);

    connect(&m_todos, &TodoController::itemsChanged, this, &TodoWidget::refresh);
    connect(&m_todos, &TodoController::noticeChanged, this, &TodoWidget::refresh);
    // Needs all the children above, since it sets the counter, notice, list and scroll view
    // without null tests.
    refresh();
}

TodoWidget::~TodoWidget() = default;

QRectF TodoWidget::fieldRect() const
{
    return QRectF(0, 0, width(), fieldHeight());
}

QList<TodoRow *> TodoWidget::rows() const
{
    return m_list->rows();
}

// The field is cleared when a task was added or the text was only spaces. "Buy milk" refused by
// the controller stays for another try.
void TodoWidget::submit()
{
    if (!m_field)
        return;
    // Blank text adds nothing; a task the full list refuses stays in the field, not lost.
    if (m_todos.add(m_field->text()) || m_field->text().trimmed().isEmpty())
        m_field->clear();
    // Keeps the keyboard in the field, so several tasks can be typed in a row.
    m_field->setFocus(Qt::OtherFocusReason);
}

// Moves the edit to the task with this id, or ends it when empty; an empty optional equals no
// row's id, so every row then stops editing.
void TodoWidget::setEditing(std::optional<QUuid> id)
{
    // Set before the loop because a rename there can run refresh(), which reads it; with the old
    // id still in place, the row that just stopped would be told to edit again.
    m_editing = id;
    // A row that stops editing renames its task, which comes back here through refresh().
    for (TodoRow *row : m_list->rows())
        row->setEditing(m_editing == row->item().id);
    // Comes after the loop: releasing the old row sooner could hand it to another task while its
    // editor is open, and setItem() would drop the typed text.
    m_list->setKept(m_editing);
}

void TodoWidget::refresh()
{
    // The edited task is looked up in the same sorted copy that the list is given below, so both
    // go by one state of the tasks.
    const QList<TodoItem> sorted = m_todos.sorted();
    // An edit ends with its task.
    if (m_editing
        && std::none_of(sorted.cbegin(), sorted.cend(), [&](const TodoItem &item) { return item.id == *m_editing; }))
        m_editing.reset();
    m_list->setKept(m_editing);
    // Only the rows in and near the view are made (more as it scrolls), each told whether it is
    // the one being edited.
    m_list->setItems(sorted);

    // The counter: the clear button while anything is done, else the open count.
    const int completed = m_todos.completedCount();
    const int open = m_todos.openCount();
    const int overdue = m_todos.overdueCount();
    // One done and five open shows only the clear button; none done and five open shows "5"; with
    // no tasks neither shows.
    m_clear->setVisible(completed > 0);
    m_clear->setToolTip(QStringLiteral("Clear %1 completed").arg(completed));
    m_count->setVisible(completed == 0 && open > 0);
    m_count->setText(QString::number(open));
    m_count->setColor(overdue > 0 ? Ink::overdue() : Ink::faint());
    m_count->setToolTip(overdue > 0 ? QStringLiteral("%1 open · %2 overdue").arg(open).arg(overdue)
                                    : QStringLiteral("%1 open").arg(open));
    // Hidden when there are no tasks, the same condition under which paintEvent() draws the empty
    // state in that space.
    m_scroll->setVisible(!m_todos.items().isEmpty());
    const QString notice = m_todos.notice();
    m_notice->setText(notice);
    m_notice->setToolTip(notice);
    m_notice->setVisible(!notice.isEmpty());
    // Comes after the visibility and text changes, because the layout skips hidden widgets and
    // measures the others by their content.
    layoutChildren();
    // The empty state is painted, not a widget, so it needs a repaint to appear or go.
    update();
}

void TodoWidget::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Works inwards from the bar's right edge: the counter takes its width first and the field gets
// what is left. Below the bar the notice comes first, if shown, and the scroll view takes the
// remaining height.
void TodoWidget::layoutChildren()
{
    const QRectF bar = fieldRect();
    const qreal midY = bar.center().y();
    qreal right = bar.right() - kFieldPaddingX;
    for (QWidget *counter : {static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_count)}) {
        // isVisibleTo() tells whether the counter would show once this widget does. isVisible() is
        // false until the tab is on screen, so the first layout, run from the constructor, would
        // skip it.
        if (!counter->isVisibleTo(this))
            continue;
        const QSize size = counter->sizeHint();
        counter->setGeometry(
            QRectF(right - size.width(), midY - size.height() / 2.0, size.width(), size.height()).toAlignedRect());
        right -= size.width() + kFieldSpacing;
    }
    if (m_field) {
        const qreal left = bar.left() + kFieldPaddingX + Symbol::side(kPlusPt) + kFieldSpacing;
        const qreal h = QFontMetricsF(fieldFont()).height() + 2;
        // The left edge leaves room for the painted plus symbol; the width stops at zero when the
        // counter reaches it.
        m_field->setGeometry(QRectF(left, midY - h / 2, qMax<qreal>(0, right - left), h).toAlignedRect());
    }
    qreal top = bar.bottom() + kSpacing;
    if (m_notice->isVisibleTo(this)) {
        const int noticeWidth = qMax(0, int(width() - 2 * kFieldPaddingX));
        // Wrapped text grows taller as the tab narrows, so the height is asked for this width. A
        // result of zero or less means there is none to use, and the size hint serves instead.
        const int noticeHeight = m_notice->heightForWidth(noticeWidth);
        m_notice->setGeometry(int(kFieldPaddingX), int(top), noticeWidth,
            noticeHeight > 0 ? noticeHeight : m_notice->sizeHint().height());
        // QRect::bottom() is the last row inside the rectangle: a notice at 40 with height 20 has
        // its bottom at 59, so one is added to reach 60 before the spacing. The bar is a QRectF,
        // whose bottom is the true edge.
        top = m_notice->geometry().bottom() + 1 + kSpacing;
    }
    m_scroll->setGeometry(QRectF(0, top, width(), qMax<qreal>(0, height() - top)).toAlignedRect());
}

void TodoWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bar = fieldRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(kFieldFill, kFieldFill, kFieldFill));
    painter.drawPath(ContinuousShape::roundedRect(bar, kFieldCornerRadius));
    const qreal plus = Symbol::side(kPlusPt);
    Symbol::paint(painter, QStringLiteral("plus.circle"),
        QRectF(bar.left() + kFieldPaddingX, bar.center().y() - plus / 2, plus, plus), kPlusPt, Ink::faint());
    // The left edge repeats the sum layoutChildren() uses for the field; change both together.
    if (!m_field) {
        // The render form: the placeholder where the field would be.
        const qreal left = bar.left() + kFieldPaddingX + plus + kFieldSpacing;
        painter.setFont(fieldFont());
        painter.setPen(Ink::faint());
        painter.drawText(QRectF(left, bar.top(), bar.right() - kFieldPaddingX - left, bar.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kPlaceholder);
    }
    if (!m_todos.items().isEmpty())
        return;
    // The empty state, centred in the space below the field (and the notice, when there is one).
    const qreal top
        = m_notice->isVisibleTo(this) ? m_notice->geometry().bottom() + 1 + kSpacing : bar.bottom() + kSpacing;
    const QRectF area(0, top, width(), height() - top);
    const qreal symbol = Symbol::side(kEmptySymbolPt);
    const qreal titleH = QFontMetricsF(emptyTitleFont()).height();
    const qreal noteH = QFontMetricsF(emptyNoteFont()).height();
    // The steps added to y below must sum to this height, or the block drifts off centre. In an
    // area 200 high, a block of 80 starts 60 from the top.
    const qreal block = symbol + 1 + kEmptySpacing + titleH + kEmptySpacing + noteH;
    qreal y = area.center().y() - block / 2;
    Symbol::paint(painter, QStringLiteral("checklist"), QRectF(area.center().x() - symbol / 2, y, symbol, symbol),
        kEmptySymbolPt, Ink::faint());
    y += symbol + 1 + kEmptySpacing;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    painter.setFont(emptyTitleFont());
    painter.setPen(Ink::secondary());
    drawElidedLine(painter, QRectF(area.left(), y, area.width(), titleH), flags, QStringLiteral("No tasks"));
    y += titleH + kEmptySpacing;
    painter.setFont(emptyNoteFont());
    painter.setPen(Ink::faint());
    drawElidedLine(
        painter, QRectF(area.left(), y, area.width(), noteH), flags, QStringLiteral("Type above to add one."));
}

// Covers the parts of the bar outside the line edit, such as the plus symbol and the padding,
// which would otherwise ignore the click. QWidget's handler still runs afterwards.
void TodoWidget::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere on the field's rectangle gives it the keyboard.
    if (m_field && fieldRect().contains(event->position()))
        m_field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
