/*
 * Puts an opacity effect on a disabled row and takes it off once enabled. An event filter tracks
 * the changes, and a property marks the row so that controls inside can find it.
 */
#include "views/kit/RowDimming.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace {

constexpr char kDimsProperty[] = "dimsWhenDisabled";

void apply(QWidget &row)
{
    if (row.isEnabled()) {
        if (qobject_cast<QGraphicsOpacityEffect *>(row.graphicsEffect()))
            row.setGraphicsEffect(nullptr);
        return;
    }
    // A widget holds one graphics effect and setting another deletes the first, so an existing one
    // stays.
    if (row.graphicsEffect())
        return;
    auto *effect = new QGraphicsOpacityEffect(&row);
    effect->setOpacity(RowDimming::kDisabledOpacity);
    row.setGraphicsEffect(effect);
}

class Follower final : public QObject
{
public:
    explicit Follower(QWidget &row)
        : QObject(&row)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt also sends this event when a parent's state changes the row's.
        if (event->type() == QEvent::EnabledChange)
            apply(*static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

namespace RowDimming {

void follow(QWidget &row)
{
    row.setProperty(kDimsProperty, true);
    row.installEventFilter(new Follower(row));
    // The row may be disabled already, and no event would come for that.
    apply(row);
}

bool dimmedByRow(const QWidget &control)
{
    // Starts at the parent: a control's own mark does not count.
    for (const QWidget *above = control.parentWidget(); above; above = above->parentWidget()) {
        if (above->property(kDimsProperty).toBool() && !above->isEnabled())
            return true;
    }
    return false;
}

} // namespace RowDimming
