#include "views/settings/widgets/DeskList.h"

#include "core/RenderMode.h"
#include "views/settings/widgets/DeskRow.h"

#include "views/kit/Skin.h"

#include <QApplication>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <functional>

namespace {

// Says when a drop has been handled, so a move the list made without reporting it can still
// be read from its rows; a dragged row carries the row's own picture.
class DeskListView final : public QListWidget
{
public:
    std::function<void()> beforeDrop;
    std::function<void()> afterDrop;
    std::function<QPixmap(int row)> rowPicture;
    // A press of the pointer is being handled.
    bool pressing = false;

    using QListWidget::edit;

protected:
    // The rows are widgets of their own with nothing to edit; the stock view would hand the
    // focus to the row of every new current item (a click, a choice made in the preview),
    // taking the keyboard away from where the person is.
    bool edit(const QModelIndex &, EditTrigger, QEvent *) override { return false; }

    // Rows are laid out again as soon as the width changes, each as wide as the list: the stock
    // view keeps the first width for good (or, adjusting, lays out a moment later), cutting off
    // the stepper and the remove button of a narrower window meanwhile.
    void resizeEvent(QResizeEvent *event) override
    {
        QListWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            doItemsLayout();
    }

    void dropEvent(QDropEvent *event) override
    {
        beforeDrop();
        QListWidget::dropEvent(event);
        afterDrop();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->position().toPoint();
        pressing = true;
        QListWidget::mousePressEvent(event);
        pressing = false;
    }

    // The stock drag draws the items, which are empty under their row widgets: an empty bar.
    // The move itself is the list's own drop (an internal move), so nothing is removed here.
    void startDrag(Qt::DropActions supportedActions) override
    {
        const QModelIndexList chosen = selectedIndexes();
        if (chosen.isEmpty())
            return;
        QMimeData *data = model()->mimeData(chosen);
        if (!data)
            return;
        const QRect rect = visualRect(chosen.first());
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(rowPicture(chosen.first().row()));
        drag->setHotSpot(m_pressed - rect.topLeft());
        drag->exec(supportedActions & ~Qt::CopyAction, Qt::MoveAction);
    }

private:
    QPoint m_pressed;
};

} // namespace

DeskList::DeskList(const QList<NookSection> &desk, NookSection selection, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_selection(selection)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingHPt, kPaddingVPt, kPaddingHPt, kPaddingVPt);
    layout->setSpacing(0);

    for (NookSection section : desk) {
        auto *row = new DeskRow(section);
        row->setSelected(section == selection);
        // Chosen by the keyboard, as a click on it selects it.
        connect(row, &DeskRow::chosen, this, [this](NookSection chosen) {
            if (chosen == m_selection)
                return;
            setSelection(chosen);
            Q_EMIT selected(chosen);
        });
        connect(row, &DeskRow::moveAsked, this, [this](NookSection section, int places) {
            const int from = int(m_desk.indexOf(section));
            const int to = from + places;
            if (from < 0 || to < 0 || to >= m_desk.size())
                return;
            // The destination is the row the moved one lands before.
            Q_EMIT moved({from}, places < 0 ? to : to + 1);
        });
        m_rows << row;
    }

    if (RenderMode::isActive) {
        for (DeskRow *row : m_rows)
            layout->addWidget(row);
        return;
    }

    auto *view = new DeskListView;
    view->beforeDrop = [this] { m_moveReported = false; };
    view->afterDrop = [this] { followDrop(); };
    view->rowPicture = [this](int row) { return dragPicture(row); };
    m_list = view;
    m_list->setObjectName(QStringLiteral("deskList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"
                                         "QListWidget::item { background: transparent; border: none; }"
                                         "QListWidget::item:selected { background: rgba(255, 255, 255, 10); "
                                         "border-radius: 6px; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setFixedHeight(int(desk.size()) * DeskRow::kHeightPt);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(0, DeskRow::kHeightPt));
        item->setData(Qt::UserRole, int(desk.at(i).value()));
        m_list->setItemWidget(item, m_rows.at(i));
        // The list takes its row widgets for editors and its delegate would take their Tab and
        // Return (to move to the next row's "editor"): the row and its controls keep their keys.
        m_rows.at(i)->removeEventFilter(m_list->itemDelegate());
        m_rows.at(i)->setSeparator(i + 1 < m_rows.size());
    }
    layout->addWidget(m_list);
    setSelection(selection);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &DeskList::followListSelection);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex &, int start, int end, const QModelIndex &, int destination) {
            QList<int> offsets;
            for (int row = start; row <= end; ++row)
                offsets << row;
            m_moveReported = true;
            Q_EMIT moved(offsets, destination);
        });
}

void DeskList::setSelection(NookSection section)
{
    m_selection = section;
    for (DeskRow *row : m_rows)
        row->setSelected(row->section() == section);
    if (!m_list)
        return;
    const QSignalBlocker block(m_list);
    const qsizetype index = m_desk.indexOf(section);
    if (index < 0)
        m_list->clearSelection();
    else
        m_list->setCurrentRow(int(index));
}

void DeskList::followListSelection()
{
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    // The list never clears the selection: a click on empty space keeps it.
    if (chosen.isEmpty()) {
        setSelection(m_selection);
        return;
    }
    const NookSection section = NookSection::allCases().at(chosen.first()->data(Qt::UserRole).toInt());
    if (section == m_selection)
        return;
    // The view makes the row the keyboard reaches its current one: that is no choice (Space or
    // Return is), so Tab can go on to the options with the chosen row kept. A click still is.
    QWidget *focused = QApplication::focusWidget();
    const qsizetype reached = m_desk.indexOf(section);
    if (!static_cast<DeskListView *>(m_list)->pressing && focused && reached >= 0
        && (m_rows.at(reached) == focused || m_rows.at(reached)->isAncestorOf(focused))) {
        setSelection(m_selection);
        return;
    }
    setSelection(section);
    Q_EMIT selected(section);
}

void DeskList::followDrop()
{
    if (m_moveReported)
        return;
    QList<NookSection> order;
    for (int row = 0; row < m_list->count(); ++row)
        order << NookSection::allCases().at(m_list->item(row)->data(Qt::UserRole).toInt());
    if (order.size() != m_desk.size() || order == m_desk)
        return;
    // One row moved (the list selects one at a time): from the first difference down to the
    // last, or from the last up to the first.
    qsizetype first = 0;
    while (order.at(first) == m_desk.at(first))
        ++first;
    qsizetype last = order.size() - 1;
    while (order.at(last) == m_desk.at(last))
        --last;
    if (order.at(last) == m_desk.at(first))
        Q_EMIT moved({int(first)}, int(last) + 1);
    else
        Q_EMIT moved({int(last)}, int(first));
}

QPixmap DeskList::dragPicture(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    DeskRow *shown = m_rows.at(row);
    // Drawn as the panel draws itself (render, children included) on the card's colour: a
    // drag window has no compositor behind it, where a transparent pixel shows black.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(shown->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Skin::card());
    QPainter painter(&picture);
    shown->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}
