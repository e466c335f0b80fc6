// One task in the to-do tab: check button, title (or an inline editor while the tab says the
// row is being edited), due badge and favourite star, a hover highlight and a context menu
// with the due presets. Every change goes straight to the to-do controller.
#pragma once

#include "services/TodoItem.h"
#include "views/kit/Animator.h"
#include "views/kit/RowLayout.h"

#include <QWidget>
#include <functional>

class KitLabel;
class QLineEdit;
class QMenu;
class StyledButton;
class TodoController;

class TodoRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 7;
    static constexpr qreal kPaddingX = 8;
    static constexpr qreal kPaddingY = 4;
    static constexpr qreal kCornerRadius = 7;
    static constexpr qreal kSpacerMinimum = 4;
    static constexpr qreal kCheckPt = 14;
    static constexpr qreal kTitlePt = 13;
    static constexpr qreal kBadgePt = 9.5;
    static constexpr qreal kStarPt = 12;
    static constexpr qreal kHoverFill = 0.05; // white
    // Which part of a narrow row gives way first (RowLayout): the star, then the due badge,
    // the check button last; the title is never left out.
    static constexpr int kStarImportance = 1;
    static constexpr int kBadgeImportance = 2;
    static constexpr int kCheckImportance = 3;
    static constexpr qint64 kHoverFadeMs = 120;
    static QColor favouriteColor() { return QColor::fromRgbF(1.0, 0.78, 0.24); }

    TodoRow(const TodoItem &item, TodoController &todos, std::function<void()> beginEditing,
        std::function<void()> endEditing, QWidget *parent = nullptr);
    ~TodoRow() override;

    // Every row is this tall, whatever its task.
    static int rowHeight();

    const TodoItem &item() const { return m_item; }
    // Another task given to the row starts without hover or an edit.
    void setItem(const TodoItem &item);
    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // The day `days` after now's, at hour:minute local time (the context menu's presets).
    static std::optional<QDateTime> duePreset(int days, int hour, int minute, const QDateTime &now);

    // The row's menu, built afresh for the current task (the caller owns it).
    QMenu *makeContextMenu(QWidget *parent = nullptr);

    // What is drawn now, for tests.
    StyledButton *checkButton() const { return m_check; }
    StyledButton *starButton() const { return m_star; }
    KitLabel *badge() const { return m_badge; }
    QLineEdit *editor() const { return m_editor; }
    QRectF titleRect() const { return m_titleRect; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void followPointer();
    void refresh();
    QList<RowLayout::Part> parts() const;
    void layoutChildren();
    void commit();
    // Takes the editor away and returns its text.
    QString dropEditor();
    QColor checkColor() const;

    TodoItem m_item;
    TodoController &m_todos;
    std::function<void()> m_beginEditing;
    std::function<void()> m_endEditing;
    bool m_isEditing = false;
    bool m_hovering = false;
    Animator m_hover {0};
    StyledButton *m_check = nullptr;
    StyledButton *m_star = nullptr;
    KitLabel *m_badge = nullptr;
    QLineEdit *m_editor = nullptr;
    QRectF m_titleRect;
    bool m_badgeWanted = false;
    bool m_starWanted = false;
};
