/*
 * Picks the symbol and its colour together from one flag, both when built and in setGranted(), so
 * the mark's shape and colour agree; SymbolView is handed both.
 */
#include "views/kit/StatusPip.h"

#include "views/kit/Skin.h"

namespace {

QString symbolFor(bool granted)
{
    return granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
}

} // namespace

StatusPip::StatusPip(bool granted, QWidget *parent)
    : SymbolView(symbolFor(granted), kPointSize, granted ? Skin::positive() : Skin::destructive(), parent)
    , m_granted(granted)
{
}

void StatusPip::setGranted(bool granted)
{
    m_granted = granted;
    setSymbol(symbolFor(granted), granted ? Skin::positive() : Skin::destructive());
}
