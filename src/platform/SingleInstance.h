// One program per X display and user: the first start owns a session-bus name made from its
// display; a later start on the same display finds it there, asks it to show its settings
// window and ends.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillbeam.app.Instance")
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    static constexpr auto kObjectPath = "/com/quillbeam/app";
    // How long a later start waits for the first one's answer.
    static constexpr int kAnswerTimeoutMs = 5000;

    enum class Claim {
        first, // this process owns the display's name: it runs
        handedOver, // another one runs on this display and was asked to show its settings
        unanswered, // another one owns the name but did not answer
        alone, // no display or no session bus: nothing to share, it runs
    };

    // The bus name for an X display (":0", ":0.1" and "unix:0" are the same display, its
    // screens included); empty for an empty or malformed display.
    static QString busName(const QString &display);

    // `onShowSettings` runs on the owner's main thread when a later start asks.
    SingleInstance(
        QDBusConnection bus, const QString &display, std::function<void()> onShowSettings, QObject *parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] Claim claim();
    // Gives the name up at once, so a process started in this one's place can take it.
    void release();

public Q_SLOTS:
    Q_SCRIPTABLE void ShowSettings();

private:
    QDBusConnection m_bus;
    QString m_name;
    std::function<void()> m_onShowSettings;
    bool m_owned = false;
};
