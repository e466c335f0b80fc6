// The Window Snapping page: the feature's switch, the gap between snapped windows, the hot key
// for the front window, the five layouts, and whether the system lets us move other windows.
#pragma once

#include <QWidget>

class HotKeyRecorderButton;
class HotKeyRegistrar;
class QSlider;
class RowValue;
class KitLabel;
class SettingsCard;
class SettingsRow;

class SnappingPane : public QWidget
{
    Q_OBJECT

public:
    // The recorder tries a new key on `hotKeys` before it is stored.
    explicit SnappingPane(HotKeyRegistrar &hotKeys, QWidget *parent = nullptr);

    // A whole number of points: "7 pt".
    static QString gapText(double points);

    bool isTrusted() const { return m_trusted; }
    SettingsCard *accessibilityCard() const { return m_accessibilityCard; }
    // Why "Allow…" could not open the settings page, shown beside it; empty when it could.
    QString allowReason() const;
    SettingsRow *gapRow() const { return m_gapRow; }
    SettingsRow *hotKeyRow() const { return m_hotKeyRow; }
    RowValue *gapValue() const { return m_gapValue; }
    QSlider *gapSlider() const { return m_gapSlider; }
    HotKeyRecorderButton *recorder() const { return m_recorder; }
    // "Allow…": there is no prompt on Linux, so it opens the settings page and reads again.
    void allow();

private:
    void readTrust();
    void openAccessibilitySettings();
    void refresh();

    bool m_trusted = false;
    SettingsCard *m_accessibilityCard;
    KitLabel *m_allowReason;
    SettingsRow *m_gapRow;
    SettingsRow *m_hotKeyRow;
    RowValue *m_gapValue;
    QSlider *m_gapSlider;
    HotKeyRecorderButton *m_recorder;
};
