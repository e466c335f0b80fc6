// The file-drop peek: a tray symbol left of the camera housing and how many files were
// dropped right of it.
#pragma once

#include <QWidget>

class CutoutRow;
class NotchViewModel;

class FileDropPeek : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 12;
    static constexpr qreal kFontSize = 13;

    FileDropPeek(NotchViewModel &vm, int count, QWidget *parent = nullptr);

    static QString text(int count);

    CutoutRow *row() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NotchViewModel &m_vm;
    CutoutRow *m_row;
};
