// A settings row of free content, padded like a row and at least 44 points high.
#pragma once

#include <QWidget>

class SettingsRawRow : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsRawRow(QWidget *content, QWidget *parent = nullptr);
};
