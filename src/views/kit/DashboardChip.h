// The capsule chip of the web-data dashboards (segments, groups, teams, chart spans): a title
// on a faint capsule, or on a brighter one and in the strong colour when selected. It only
// draws the state it is given; `clicked` carries the action. Presses shrink it a little.
#pragma once

#include "views/kit/StyledButton.h"

class DashboardChip : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kFontPt = 10;
    static constexpr qreal kCompactFontPt = 9;

    DashboardChip(const QString &title, bool selected, bool compact, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isCompact() const { return m_compact; }

    static QSizeF sizeFor(const QString &title, bool compact);

private:
    void relabel();

    QString m_title;
    bool m_selected;
    bool m_compact;
};
