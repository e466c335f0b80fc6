// The HUDs page: which system events drop from the notch, and whether the background helper
// replaces the system's volume popup, with what the helper still lacks, read once a second.
#pragma once

#include "platform/ServiceRegistrar.h"

#include <QWidget>
#include <memory>

class SettingsCard;
class SettingsRow;
class TaskSlot;

class HUDsPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 1000;

    // The helper as last read: its registration, its key tap and its trust.
    struct Helper
    {
        ServiceRegistrar::Status status = ServiceRegistrar::Status::NotRegistered;
        bool active = false;
        bool trusted = false;
    };

    // `poll` repeats every second while the page is shown.
    explicit HUDsPane(std::unique_ptr<TaskSlot> poll, QWidget *parent = nullptr);
    ~HUDsPane() override;

    static QString callSubtitle();
    static QString hudFooter(const Helper &helper);

    const Helper &helper() const { return m_helper; }
    bool isReadingStatus() const { return m_reading; }
    SettingsCard *hudCard() const { return m_hudCard; }
    SettingsRow *popupRow() const { return m_popupRow; }
    SettingsRow *approvalRow() const { return m_approvalRow; }
    SettingsRow *accessibilityRow() const { return m_accessibilityRow; }
    SettingsRow *callRow() const { return m_callRow; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void poll();
    void refresh();

    std::unique_ptr<TaskSlot> m_poll;
    Helper m_helper;
    bool m_reading = false;
    // Alive for the status answers that come back after the page is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    SettingsCard *m_hudCard;
    SettingsRow *m_popupRow;
    SettingsRow *m_approvalRow;
    SettingsRow *m_accessibilityRow;
    SettingsRow *m_callRow;
};
