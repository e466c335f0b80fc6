/*
 * Builds the settings window's content: a searchable sidebar beside one page at a time. Typing in
 * the search field rebuilds the rows, and clicking a row goes through go(), which moves the
 * selection and replaces the page. The current pane is the shared state: rows take their selection
 * from it and showPage builds from it, so it is set first. Each rebuild of rows or page ends by
 * relinking the Tab order. An application-wide event filter lets Return press a focused button as
 * Space does.
 */
#include "views/settings/SettingsView.h"

#include "core/TaskSlot.h"
#include "services/Settings.h"
#include "views/kit/FocusRing.h"
#include "views/kit/KitLabel.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/SettingsPage.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"
#include "views/settings/AboutPane.h"
#include "views/settings/AdvancedPane.h"
#include "views/settings/AppearancePane.h"
#include "views/settings/BatteryPane.h"
#include "views/settings/CalendarPane.h"
#include "views/settings/GeneralPane.h"
#include "views/settings/HUDsPane.h"
#include "views/settings/MediaPane.h"
#include "views/settings/PresencePane.h"
#include "views/settings/QuitControl.h"
#include "views/settings/SearchField.h"
#include "views/settings/ShortcutsPane.h"
#include "views/settings/SidebarRow.h"
#include "views/settings/SnappingPane.h"
#include "views/settings/TrayPane.h"
#include "views/settings/widgets/WidgetCustomiser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *hairline(Qt::Orientation orientation)
{
    auto *line = new QWidget;
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // White at 15 of 255, about 6% opaque, so the line tints whatever ground lies under it.
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 15));
    line->setPalette(palette);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// The sidebar column on its own ground.
class SidebarColumn final : public QWidget
{
public:
    SidebarColumn()
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Skin::sidebarGround());
        setPalette(palette);
    }
};

} // namespace

SettingsView::SettingsView(SettingsPane pane, const PaneServices &services, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_services(services)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *sidebar = new SidebarColumn;
    sidebar->setFixedWidth(kSidebarWidthPt);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_search = new SearchField(QStringLiteral("Search settings"));
    auto *searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(12, kSearchTopPt, 12, 10);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);
    m_list = new QWidget;
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 0, 10, 8);
    m_listLayout->setSpacing(2);
    // The stretch gives the list all the spare height, which keeps the quit row at the bottom of
    // the column.
    column->addWidget(new MaybeScroll(m_list), 1);
    column->addWidget(hairline(Qt::Horizontal));
    m_quit = new SidebarRow(QStringLiteral("Quit"), QStringLiteral("power"), Skin::destructive(), false);
    QuitControl::attach(*m_quit);
    auto *quitBox = new QVBoxLayout;
    quitBox->setContentsMargins(10, 8, 10, 8);
    quitBox->addWidget(m_quit);
    column->addLayout(quitBox);

    layout->addWidget(sidebar);
    layout->addWidget(hairline(Qt::Vertical));
    m_detail = new QWidget;
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_setAsideNotice = new KitLabel(QString(), Typeface::text(12), Skin::label(), KitLabel::Wrap::Yes);
    m_setAsideNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_setAsideNotice->setContentsMargins(16, 12, 16, 12);
    m_setAsideNotice->setAutoFillBackground(true);
    QPalette noticeGround = m_setAsideNotice->palette();
    noticeGround.setColor(QPalette::Window, QColor(255, 159, 10, 46));
    m_setAsideNotice->setPalette(noticeGround);
    detailLayout->addWidget(m_setAsideNotice);
    layout->addWidget(m_detail, 1);
    // Called once the notice sits in the detail column's layout: shown without a parent, it would
    // open as a window of its own. This first call covers a file set aside before the signal was
    // connected.
    showSetAside();
    connect(&Settings::shared(), &Settings::fileSetAside, this, [this] { showSetAside(); });

    connect(m_search, &SearchField::textChanged, this, [this] { rebuildSidebar(); });
    // The search field and the quit row must exist by now, because this also orders the focus
    // chain. The page does not exist yet and joins the chain in showPage.
    rebuildSidebar();
    showPage();
    // Seen before the button itself, which takes Space but lets Return go by.
    qApp->installEventFilter(this);
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    // Key events also pass through the native window object, which is no widget, before they reach
    // the focused widget.
    if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Takes only a plain Return or Enter on the focused button of this window; dialogs keep their
    // own handling. A release counts only after its press was taken here. If Return answers the
    // quit question and focus comes back to the Quit row, the release that lands there has no
    // matching press and must not act as Space.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !button || !button->hasFocus()
        || button->window() != window() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
        || (!press && m_returnDown != button))
        return QWidget::eventFilter(watched, event);
    // Handed on as Space, so the button and whatever watches it (Quit asks first when a key
    // pressed it) take it exactly as they take Space, down state and repeats included.
    m_returnDown = press ? button : nullptr;
    // Sending this runs the application filter again, but its key is Space, so it passes through
    // without recursion.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QApplication::sendEvent(button, &space);
    return true;
}

QString SettingsView::query() const
{
    return m_search->text();
}

void SettingsView::setQuery(const QString &query)
{
    m_search->setText(query);
}

void SettingsView::go(SettingsPane pane)
{
    // Choosing the page already shown keeps it, with whatever state its controls hold.
    if (pane == m_pane)
        return;
    m_pane = pane;
    // The rows are updated in place, not rebuilt: this runs inside a row's clicked signal, and a
    // rebuild would delete that row. During a search the pane may have no row, and then none is
    // selected.
    for (const auto &[rowPane, row] : std::as_const(m_rows))
        row->setSelected(rowPane == pane);
    showPage();
}

SidebarRow *SettingsView::row(SettingsPane pane) const
{
    for (const auto &[rowPane, row] : m_rows) {
        if (rowPane == pane)
            return row;
    }
    return nullptr;
}

// Lists the titles from top to bottom as the sidebar shows them. A search without a match gives
// "No Results" and then the quit row's title.
QStringList SettingsView::sidebarTitles() const
{
    QStringList titles;
    for (const auto &[pane, row] : m_rows)
        titles << row->title();
    if (m_noResults)
        titles << QStringLiteral("No Results");
    titles << m_quit->title();
    return titles;
}

void SettingsView::rebuildSidebar()
{
    // takeAt hands over the item but not its widget, so both are deleted, the widget first because
    // it is reached through the item. Spacers have no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_noResults = false;
    const auto addRow = [this](SettingsPane pane) {
        auto *row = new SidebarRow(pane.title(), pane.symbol(), pane.tint(), pane == m_pane);
        connect(row, &QAbstractButton::clicked, this, [this, pane] { go(pane); });
        m_listLayout->addWidget(row);
        m_rows.append({pane, row});
    };
    if (isSearching()) {
        const QList<SettingsPane> results = SettingsPane::search(query());
        for (SettingsPane pane : results)
            addRow(pane);
        if (results.isEmpty()) {
            m_noResults = true;
            auto *none = new KitLabel(QStringLiteral("No Results"), Typeface::text(12), Skin::tertiaryLabel());
            // Across the whole width, so its centre is the column's.
            none->setAlignment(Qt::AlignHCenter);
            none->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            none->setContentsMargins(0, 10, 0, 10);
            m_listLayout->addWidget(none);
        }
    } else {
        const QList<QList<SettingsPane>> groups = SettingsPane::groups();
        for (qsizetype g = 0; g < groups.size(); ++g) {
            // The gap goes between groups only: three groups get two gaps.
            if (g > 0)
                m_listLayout->addSpacing(10);
            for (SettingsPane pane : groups.at(g))
                addRow(pane);
        }
    }
    // Takes up the leftover height so that the rows stay packed at the top.
    m_listLayout->addStretch(1);
    orderFocusChain();
}

namespace {

// Collects widgets in layout order, going into nested layouts where they occur; spacers add
// nothing.
void addLayoutWidgets(QLayout *layout, QList<QWidget *> &widgets)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            widgets << widget;
        else if (QLayout *inner = item->layout())
            addLayoutWidgets(inner, widgets);
    }
}

// Walks the tree depth first, a widget before its children. Hidden and disabled widgets are
// collected too: Qt skips them when Tab is pressed, and they already have their place if they
// appear later.
void addStops(QWidget *widget, QList<QWidget *> &stops)
{
    // A widget that hands its focus to another (a spin box's field) is stood in for by it.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops << widget;
    QList<QWidget *> children;
    if (QLayout *layout = widget->layout())
        addLayoutWidgets(layout, children);
    // Children outside the layout follow those in it. Separate windows, such as dialogs, are left
    // out because they have their own Tab chain.
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !children.contains(child))
            children << child;
    }
    for (QWidget *child : std::as_const(children)) {
        if (child->parentWidget() == widget)
            addStops(child, stops);
    }
}

} // namespace

QList<QWidget *> SettingsView::focusStops(QWidget *root)
{
    QList<QWidget *> stops;
    addStops(root, stops);
    // The walk starts at the root and adds it when it takes Tab; callers want only what is inside
    // it.
    stops.removeAll(root);
    return stops;
}

// Finds the nearest settings view above the widget and reorders its chain on the next pass of the
// event loop. Several calls before then share one timer. Outside a settings view it does nothing.
void SettingsView::refreshFocusOrder(QWidget *inside)
{
    for (QWidget *widget = inside; widget; widget = widget->parentWidget()) {
        auto *view = qobject_cast<SettingsView *>(widget);
        if (!view)
            continue;
        if (view->m_orderPending)
            return;
        view->m_orderPending = true;
        QTimer::singleShot(0, view, [view] {
            // Cleared before the work, so a request made while ordering schedules another pass.
            view->m_orderPending = false;
            view->orderFocusChain();
        });
        return;
    }
}

void SettingsView::orderFocusChain()
{
    // Tab goes down the sidebar, then through the page in the order it shows its controls,
    // and reaches Quit last, wherever new widgets joined the window's chain (at its end).
    QList<QWidget *> order {m_search->lineEdit()};
    for (const auto &[pane, row] : std::as_const(m_rows))
        order << row;
    if (m_page) {
        const QList<QWidget *> stops = focusStops(m_page);
        // Every stop shows where the focus is, standard controls too.
        for (QWidget *stop : stops)
            FocusRing::addTo(*stop);
        order << stops;
    }
    order << m_quit;
    // Links neighbours from front to back, since each call places the second widget after the
    // first. For A, B, C the calls are (A, B) and then (B, C).
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Returns a new widget without a parent, which the caller must place. A pane without a case here
// gets a line of text naming it.
QWidget *SettingsView::makePaneContent(SettingsPane pane, const PaneServices &services)
{
    switch (pane.value()) {
    case SettingsPane::general:
        return new GeneralPane;
    case SettingsPane::appearance:
        return new AppearancePane;
    case SettingsPane::media:
        return new MediaPane;
    case SettingsPane::calendar:
        return new CalendarPane;
    case SettingsPane::huds:
        // The page polls on this while it is shown.
        return new HUDsPane(std::make_unique<TaskSlot>(Scheduler::shared()));
    case SettingsPane::battery:
        return new BatteryPane;
    case SettingsPane::tray:
        return new TrayPane;
    case SettingsPane::widgets:
        return new WidgetCustomiser(services);
    case SettingsPane::snapping:
        return new SnappingPane(services.hotKeys);
    case SettingsPane::shortcuts:
        return new ShortcutsPane;
    case SettingsPane::advanced:
        return new AdvancedPane;
    case SettingsPane::about:
        return new AboutPane;
    case SettingsPane::presence:
        return new PresencePane;
    default:
        break;
    }
    auto *line
        = new KitLabel(QStringLiteral("The %1 page is not built yet in this version of Quillbeam.").arg(pane.title()),
            Typeface::text(13), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    return line;
}

void SettingsView::showPage()
{
    // Deleted at once, not later, so a control on the page must not get here from its own signal.
    delete m_page;
    m_page = new SettingsPage({m_pane.title(), m_pane.caption(), m_pane.symbol(), m_pane.tint()},
        makePaneContent(m_pane, m_services), m_detail);
    m_detail->layout()->addWidget(m_page);
    orderFocusChain();
    // Some pages add controls once they are laid out.
    QTimer::singleShot(0, this, [this] { orderFocusChain(); });
}

void SettingsView::showSetAside()
{
    const std::optional<Settings::SetAside> &setAside = Settings::shared().setAside();
    // A hidden notice takes no room in the layout, so the page then starts at the top.
    m_setAsideNotice->setVisible(setAside.has_value());
    if (setAside)
        m_setAsideNotice->setText(
            Settings::setAsideTitle(*setAside) + QStringLiteral(". ") + Settings::setAsideText(*setAside));
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient ground(0, 0, 0, height());
    // Fades to the plain ground over the upper half and stays flat below: at a height of 600, the
    // fade ends at 300.
    ground.setColorAt(0, Skin::groundTop());
    ground.setColorAt(0.5, Skin::ground());
    ground.setColorAt(1, Skin::ground());
    painter.fillRect(rect(), ground);
}
