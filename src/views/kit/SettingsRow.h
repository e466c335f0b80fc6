// A settings row: optional pane icon, title over an optional subtitle (both wrap), and a
// trailing control at the far end; at least 44 points high, dimmed whole while disabled. A
// trailing control may hand the row a footnote (a direct child named kFootnoteName): it shows
// on its own line under the row, across the width from the title to the far end, so it never
// narrows the row's texts.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

class SettingsRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingV = 10;
    static constexpr int kMinimumHeight = 44;
    static constexpr qreal kIconSize = 28;
    static constexpr int kFootnoteSpacing = 6;
    static inline const QString kFootnoteName = QStringLiteral("rowFootnote");

    // `trailing` may be null; the row takes ownership.
    SettingsRow(const QString &icon, const QColor &tint, const QString &title, const QString &subtitle,
        QWidget *trailing, QWidget *parent = nullptr);

    QWidget *trailing() const { return m_trailing; }
    QString title() const;
    // A row whose title names a value that changes.
    void setTitle(const QString &title);
    QString subtitle() const;
    // A row whose subtitle follows state (empty hides it).
    void setSubtitle(const QString &subtitle);
    QWidget *footnote() const { return m_footnote; }

private:
    QWidget *m_trailing;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_footnote = nullptr;
};
