// A settings row: optional pane icon, title over an optional wrapping subtitle, and a
// trailing control at the far end; at least 44 points high.
#pragma once

#include <QColor>
#include <QWidget>

class SettingsRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingV = 10;
    static constexpr int kMinimumHeight = 44;
    static constexpr qreal kIconSize = 28;

    // `trailing` may be null; the row takes ownership.
    SettingsRow(const QString &icon, const QColor &tint, const QString &title, const QString &subtitle,
        QWidget *trailing, QWidget *parent = nullptr);

    QWidget *trailing() const { return m_trailing; }

private:
    QWidget *m_trailing;
};
