// The Nook's to-do tab: a one-line field that adds tasks (due words at the end set the due
// date), a counter or clear button at its end, and below it the tasks in display order or a
// note that there are none.
#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>
#include <optional>

class KitLabel;
class NotchViewModel;
class QLineEdit;
class RenderableScrollView;
class StyledButton;
class TodoController;
class TodoList;
class TodoRow;

class TodoWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 6;
    static constexpr qreal kRowSpacing = 3;
    static constexpr qreal kFieldSpacing = 8;
    static constexpr qreal kFieldPaddingX = 10;
    static constexpr qreal kFieldPaddingY = 5;
    static constexpr qreal kFieldCornerRadius = 9;
    static constexpr qreal kFieldFill = 0.06; // grey level
    static constexpr qreal kPlusPt = 9.5;
    static constexpr qreal kFieldTextPt = 11;
    static constexpr qreal kCounterPt = 10;
    static constexpr qreal kEmptySymbolPt = 19;
    static constexpr qreal kEmptyTitlePt = 12;
    static constexpr qreal kEmptyNotePt = 10.5;
    static constexpr qreal kEmptySpacing = 2;

    static const QString &fieldHelp();

    explicit TodoWidget(NotchViewModel &vm, QWidget *parent = nullptr);
    ~TodoWidget() override;

    // The field's rounded rectangle.
    QRectF fieldRect() const;
    // Under the render flag there is no field, only its placeholder.
    QLineEdit *field() const { return m_field; }
    StyledButton *clearButton() const { return m_clear; }
    KitLabel *openCount() const { return m_count; }
    // What the list has to say (full, titles shortened) under the field; hidden when nothing.
    KitLabel *notice() const { return m_notice; }
    QList<TodoRow *> rows() const;
    std::optional<QUuid> editing() const { return m_editing; }
    // The submit step of the field: adds the text, empties the field, keeps the focus there.
    void submit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    void setEditing(std::optional<QUuid> id);

    TodoController &m_todos;
    QLineEdit *m_field = nullptr;
    StyledButton *m_clear = nullptr;
    KitLabel *m_count = nullptr;
    KitLabel *m_notice = nullptr;
    TodoList *m_list = nullptr;
    RenderableScrollView *m_scroll = nullptr;
    std::optional<QUuid> m_editing;
};
