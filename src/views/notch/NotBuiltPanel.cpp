/*
 * Keeps the symbol and title given at construction and passes them to NookBody::paintNotBuilt with
 * the widget's current rectangle on each paint, so a resize needs no layout step here.
 */
#include "views/notch/NotBuiltPanel.h"

#include "views/notch/NookBody.h"

#include <QPainter>

NotBuiltPanel::NotBuiltPanel(QString symbol, QString title, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_title(std::move(title))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NotBuiltPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    NookBody::paintNotBuilt(painter, rect(), m_symbol, m_title);
}
