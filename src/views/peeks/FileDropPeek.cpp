/*
 * Shows a tray symbol and the number of dropped files on either side of the housing, both fixed at
 * construction.
 */
#include "views/peeks/FileDropPeek.h"

#include "model/NotchViewModel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/notch/CutoutRow.h"

#include <QLabel>

FileDropPeek::FileDropPeek(NotchViewModel &vm, int count, QWidget *parent)
    : CutoutPeek(vm, kPadding, parent)
{
    m_row->setLeading(
        new SymbolView(QStringLiteral("tray.and.arrow.down.fill"), kFontSize, QColor::fromRgbF(0.2, 0.55, 1.0)));
    m_row->setTrailing(label(text(count), Typeface::text(kFontSize, QFont::Bold), primaryInk()));
}

// Just 1 takes the singular: "1 file", but "0 files" and "3 files".
QString FileDropPeek::text(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}
