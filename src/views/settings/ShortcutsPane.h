// The Shortcuts page: the global hot keys the program registers, and where each is changed.
#pragma once

#include <QWidget>

class ShortcutsPane : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutsPane(QWidget *parent = nullptr);
};
