/*
 * Lets a container paint, beneath its direct children, whatever those that implement
 * SectionUnderlay draw behind themselves, moving the painter to each child's origin first.
 */
#include "views/notch/SectionUnderlay.h"

#include <QPainter>
#include <QWidget>

void SectionUnderlay::paintChildren(QPainter &painter, const QWidget &parent)
{
    for (QWidget *child : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        auto *underlay = dynamic_cast<SectionUnderlay *>(child);
        if (!underlay || !child->isVisible() || underlay->underlayRect().isEmpty())
            continue;
        // Saved and restored per child, so one child's offset doesn't add to the next.
        painter.save();
        painter.translate(child->pos());
        underlay->paintUnderlay(painter);
        painter.restore();
    }
}
