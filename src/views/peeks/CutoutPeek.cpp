/*
 * Gives the peeks built on it their common row, inks and labels. A subclass fills the row in its
 * constructor, and resizeEvent() fits it into the peek's width.
 */
#include "views/peeks/CutoutPeek.h"

#include "model/NotchViewModel.h"
#include "views/kit/Ink.h"
#include "views/notch/CutoutRow.h"

#include <QLabel>

CutoutPeek::CutoutPeek(NotchViewModel &vm, qreal padding, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_row(new CutoutRow(vm.geometry().notchWidth, this))
    , m_padding(padding)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// The notch height is read anew at each resize. A width of 200 with padding 10 leaves the row 180,
// and a too narrow peek leaves it 0.
void CutoutPeek::resizeEvent(QResizeEvent *)
{
    m_row->setGeometry(
        QRectF(m_padding, 0, qMax<qreal>(0, width() - 2 * m_padding), m_vm.geometry().notchHeight).toRect());
}

// The label has no parent yet; the caller must place it in one.
QLabel *CutoutPeek::label(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

QColor CutoutPeek::primaryInk()
{
    return Ink::primary();
}

QColor CutoutPeek::secondaryInk()
{
    return Ink::glass ? Ink::primary(0.72) : Ink::secondary();
}
