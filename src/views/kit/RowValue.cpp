/*
 * Fixes a label to one unwrapped line of 12.5-point digits in the secondary colour.
 */
#include "views/kit/RowValue.h"

#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

RowValue::RowValue(const QString &text, QWidget *parent)
    : KitLabel(text, Typeface::digits(12.5), Skin::secondaryLabel(), Wrap::No, parent)
{
}
