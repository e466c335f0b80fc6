/*
 * Keeps the drop zone as large as the body on each resize and gives NotchContent a factory that
 * makes a new body per call.
 */
#include "views/tray/TrayBody.h"

#include "views/notch/NotchContent.h"
#include "views/tray/FilesTrayZone.h"

TrayBody::TrayBody(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_zone(new FilesTrayZone(vm, this))
{
}

void TrayBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_zone->setGeometry(rect());
}

void TrayBody::registerView()
{
    NotchContent::setTrayBody([](NotchViewModel &vm) { return new TrayBody(vm); });
}
