// What the lock-screen notch would draw while face unlock works: a black notch a little wider
// than the screen's, the padlock on its left and the face badge on its right. This system never
// shows it over a lock screen (window/LockScreenNotch); the render harness draws it alone.
#pragma once

#include "core/NotchGeometry.h"

#include <QWidget>

class FaceIDBadge;
class FaceIDLock;

class LockScreenNotchView : public QWidget
{
    Q_OBJECT

public:
    // Beyond the notch's width: the padlock's and the badge's room.
    static constexpr qreal kExtraWidthPt = 84 + 14;
    static constexpr int kInsetPt = 14;
    static constexpr qreal kTopRadius = 7;
    static constexpr qreal kBottomRadius = 11;

    LockScreenNotchView(const NotchGeometry &geometry, bool recognised, QWidget *parent = nullptr);

    static QSize sizeFor(const NotchGeometry &geometry);

    bool recognised() const { return m_recognised; }
    void setRecognised(bool recognised);
    const FaceIDLock &lock() const { return *m_lock; }
    const FaceIDBadge &badge() const { return *m_badge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_recognised;
    FaceIDLock *m_lock;
    FaceIDBadge *m_badge;
};
