/*
 * Shows one of two padlock symbols, centred in a fixed square, and swaps them when the open state
 * changes.
 */
#include "views/faceid/FaceIDLock.h"

#include "views/kit/Ink.h"
#include "views/kit/SymbolView.h"

#include <cmath>

FaceIDLock::FaceIDLock(bool open, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_open(open)
    , m_size(size)
    , m_symbol(new SymbolView(symbolName(open), size, Ink::primary(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_symbol->setReplaceTransition(true);
    setFixedSize(sizeHint());
    // Qt holds back the resize event of a widget not yet shown, so the symbol is placed by hand,
    // after setFixedSize() has given width() and height() their values. The handler ignores its
    // event, so null will do.
    resizeEvent(nullptr);
}

QString FaceIDLock::symbolName(bool open)
{
    return open ? QStringLiteral("lock.open.fill") : QStringLiteral("lock.fill");
}

void FaceIDLock::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    m_symbol->setSymbol(symbolName(open), Ink::primary());
}

QSize FaceIDLock::sizeHint() const
{
    const int side = int(std::ceil(kFrameScale * m_size));
    return {side, side};
}

void FaceIDLock::resizeEvent(QResizeEvent *)
{
    const QSize inner = m_symbol->sizeHint();
    m_symbol->setGeometry((width() - inner.width()) / 2, (height() - inner.height()) / 2, inner.width(), inner.height());
}
