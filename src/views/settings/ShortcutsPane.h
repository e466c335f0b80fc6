// The Shortcuts page: global hot keys are not part of the program yet, and the page says so.
#pragma once

#include <QWidget>

class ShortcutsPane : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutsPane(QWidget *parent = nullptr);
};
