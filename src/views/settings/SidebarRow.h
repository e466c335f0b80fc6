// One entry of the settings sidebar: the page's icon and title; the selected one on the accent
// gradient (a plain light fill while another program is in front), a hovered one faintly lit.
#pragma once

#include "views/kit/Animator.h"

#include <QAbstractButton>
#include <QColor>

class SidebarRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal kIconSize = 22;

    SidebarRow(
        const QString &title, const QString &symbol, const QColor &tint, bool selected, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_hovering; }
    // Follows the application: inactive while another program is in front.
    static bool applicationActive();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QString m_symbol;
    QColor m_tint;
    bool m_selected;
    bool m_hovering = false;
    Animator m_hover {0};
};
