/*
 * Wraps one widget in a row that shares the padding, minimum height and dimming of a labelled row.
 */
#include "views/kit/SettingsRawRow.h"

#include "views/kit/RowDimming.h"
#include "views/kit/SettingsRow.h"

#include <QHBoxLayout>

SettingsRawRow::SettingsRawRow(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(SettingsRow::kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    RowDimming::follow(*this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        SettingsRow::kPaddingH, SettingsRow::kPaddingV, SettingsRow::kPaddingH, SettingsRow::kPaddingV);
    // Content that asks to expand (a wrapping help text, a preview) takes the row's width.
    const bool fills = content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    // With only a vertical alignment the content is stretched across the row; AlignLeft instead
    // keeps it at its own width on the leading side.
    layout->addWidget(content, 1, fills ? Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}
