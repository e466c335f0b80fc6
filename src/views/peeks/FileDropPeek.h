// The file-drop peek: a tray symbol left of the camera housing and how many files were
// dropped right of it.
#pragma once

#include "views/peeks/CutoutPeek.h"

class NotchViewModel;

class FileDropPeek : public CutoutPeek
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 12;
    static constexpr qreal kFontSize = 13;

    FileDropPeek(NotchViewModel &vm, int count, QWidget *parent = nullptr);

    static QString text(int count);
};
