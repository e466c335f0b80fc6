// The stand-in for a whole opened-panel view whose area is not in this version yet (the
// files tray): the same symbol, name and "Not in this version yet" a missing Nook section
// shows, centred in the body, so the tab is never a blank black panel.
#pragma once

#include <QString>
#include <QWidget>

class NotBuiltPanel : public QWidget
{
    Q_OBJECT

public:
    NotBuiltPanel(QString symbol, QString title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
};
