#include "views/peeks/FileDropPeek.h"

#include "core/NotchViewModel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/notch/CutoutRow.h"
#include "views/peeks/PeekLayout.h"

#include <QLabel>

FileDropPeek::FileDropPeek(NotchViewModel &vm, int count, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_row(new CutoutRow(vm.geometry().notchWidth, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_row->setLeading(
        new SymbolView(QStringLiteral("tray.and.arrow.down.fill"), kFontSize, QColor::fromRgbF(0.2, 0.55, 1.0)));
    m_row->setTrailing(
        PeekLayout::label(text(count), Typeface::text(kFontSize, QFont::Bold), PeekLayout::primaryInk()));
}

QString FileDropPeek::text(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

void FileDropPeek::resizeEvent(QResizeEvent *)
{
    PeekLayout::placeRow(m_row, *this, kPadding, m_vm.geometry().notchHeight);
}
