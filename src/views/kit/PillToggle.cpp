/*
 * Lays a label and a switch in one row, where a stretch between them takes the spare width and
 * keeps the switch at the right edge.
 */
#include "views/kit/PillToggle.h"

#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>

PillToggle::PillToggle(const QString &label, bool on, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *text = new KitLabel(label, Typeface::text(13), Skin::label());
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    m_switch = new PillSwitch(on, false, this);
    // The visible label is a separate widget, so the switch carries its text for assistive tools.
    m_switch->setAccessibleName(label);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
}
