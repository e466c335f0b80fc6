/*
 * Adds rows to a card while remembering them, so one call can switch them all.
 */
#include "views/kit/SettingsCardGroup.h"

#include "views/kit/SettingsCard.h"

SettingsCardGroup::SettingsCardGroup(SettingsCard *card, bool enabled)
    : QObject(card)
    , m_card(card)
    , m_enabled(enabled)
{
}

void SettingsCardGroup::addRow(QWidget *row)
{
    m_card->addRow(row);
    row->setEnabled(m_enabled);
    m_rows.append(row);
}

void SettingsCardGroup::setEnabled(bool enabled)
{
    m_enabled = enabled;
    for (const QPointer<QWidget> &row : std::as_const(m_rows)) {
        // A row deleted since it was added reads as null here.
        if (row)
            row->setEnabled(enabled);
    }
}
