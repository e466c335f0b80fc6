// Rows of a card that are enabled or disabled together; they stay rows of the card, with
// dividers like any other. Disabled controls draw their own disabled look and refuse input.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class SettingsCard;

class SettingsCardGroup : public QObject
{
    Q_OBJECT

public:
    SettingsCardGroup(SettingsCard *card, bool enabled);

    void addRow(QWidget *row);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int rowCount() const { return int(m_rows.size()); }

private:
    SettingsCard *m_card;
    bool m_enabled;
    QList<QPointer<QWidget>> m_rows;
};
