// Records the areas a widget is asked to repaint.
#pragma once

#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget &widget) { widget.installEventFilter(this); }
    QList<QRegion> regions;

    // All of them as one.
    QRegion painted() const
    {
        QRegion all;
        for (const QRegion &region : regions)
            all += region;
        return all;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
