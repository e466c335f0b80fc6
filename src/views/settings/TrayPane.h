// The Tray page: the file-drop peek, how many files the tray holds, and emptying it.
#pragma once

#include <QWidget>

class RowValue;
class StyledButton;

class TrayPane : public QWidget
{
    Q_OBJECT

public:
    explicit TrayPane(QWidget *parent = nullptr);

    RowValue *countValue() const { return m_count; }
    StyledButton *emptyButton() const { return m_empty; }

private:
    void refresh();

    RowValue *m_count;
    StyledButton *m_empty;
};
