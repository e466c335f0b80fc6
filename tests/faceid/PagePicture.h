// A settings page's cards drawn on the window's ground at a given width, as tall as the cards
// are, rather than at whatever height their first size hint gave.
#pragma once

#include "support/RenderToPng.h"
#include "views/kit/Skin.h"

#include <QVBoxLayout>
#include <QWidget>

inline QImage pagePicture(QWidget &content, const QString &name, int width)
{
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(&content, 0, Qt::AlignTop);
    layout->addStretch(1);
    frame.setFixedSize(width, 4000);
    frame.show();
    settleWidgets();
    frame.setFixedHeight(content.geometry().bottom() + 1 + 20);
    const QImage image = renderToPng(frame, name, Skin::ground());
    // The caller owns the content.
    layout->removeWidget(&content);
    content.hide();
    content.setParent(nullptr);
    return image;
}
