// The settings window's content: a sidebar (search field, the pages in groups or the search
// results, a Quit row) beside the selected page, which is built afresh on every page change.
#pragma once

#include "core/SettingsPane.h"
#include "views/settings/PaneServices.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class KitLabel;
class SearchField;
class SidebarRow;
class SettingsPage;
class QVBoxLayout;

class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSidebarWidthPt = 232;
    // Level with the page's header: the window manager draws the title bar above the content,
    // not over it, so the sidebar needs no room for one.
    static constexpr int kSearchTopPt = 56;

    // The pages use `services`.
    SettingsView(SettingsPane pane, const PaneServices &services, QWidget *parent = nullptr);

    SettingsPane pane() const { return m_pane; }
    // Selects the page; a search in progress stays.
    void go(SettingsPane pane);
    QString query() const;
    void setQuery(const QString &query);
    bool isSearching() const { return !query().trimmed().isEmpty(); }

    // What the sidebar lists now: page titles, "No Results", then "Quit".
    QStringList sidebarTitles() const;
    SidebarRow *row(SettingsPane pane) const;
    SidebarRow *quitRow() const { return m_quit; }
    SearchField *searchField() const { return m_search; }
    SettingsPage *page() const { return m_page; }
    // Above every page while the preferences file that could not be read is kept aside: what
    // happened and where the old file is. Hidden otherwise.
    KitLabel *setAsideNotice() const { return m_setAsideNotice; }

    // The page's content for a pane; panes not built yet say so in one plain line.
    static QWidget *makePaneContent(SettingsPane pane, const PaneServices &services);

    // A page that built new controls (or took some away) asks the view it is in to put the
    // Tab order back in the order the page shows them; done once the page's events settle.
    static void refreshFocusOrder(QWidget *inside);
    // The Tab stops under `root`, in the order it shows them: each layout's items in turn (a
    // grid row by row, nested layouts in place), then children outside any layout (the rows
    // of an item view) in the order they were added.
    static QList<QWidget *> focusStops(QWidget *root);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and keypad Enter press the focused button of the window as Space does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildSidebar();
    void showPage();
    void orderFocusChain();
    void showSetAside();

    SettingsPane m_pane;
    PaneServices m_services;
    bool m_orderPending = false;
    // The button a Return went down on, which its release is for.
    QPointer<QAbstractButton> m_returnDown;
    SearchField *m_search;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    SidebarRow *m_quit;
    QWidget *m_detail;
    KitLabel *m_setAsideNotice;
    SettingsPage *m_page = nullptr;
    QList<QPair<SettingsPane, SidebarRow *>> m_rows;
    bool m_noResults = false;
};
