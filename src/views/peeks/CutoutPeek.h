// What the peeks share: a cutout row around the camera housing, padded sideways and as tall
// as the notch, and their inks and one-line labels.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class CutoutRow;
class NotchViewModel;
class QLabel;

class CutoutPeek : public QWidget
{
    Q_OBJECT

public:
    CutoutRow *row() const { return m_row; }

    // A plain-text label exactly as big as its text.
    static QLabel *label(const QString &text, const QFont &font, const QColor &color);
    static QColor primaryInk();
    static QColor secondaryInk();

protected:
    CutoutPeek(NotchViewModel &vm, qreal padding, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;

    NotchViewModel &m_vm;
    CutoutRow *m_row;

private:
    qreal m_padding;
};
