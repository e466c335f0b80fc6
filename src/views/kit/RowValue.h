// A read-only value at the end of a settings row, with digits that do not move.
#pragma once

#include "views/kit/KitLabel.h"

class RowValue : public KitLabel
{
    Q_OBJECT

public:
    explicit RowValue(const QString &text, QWidget *parent = nullptr);
};
