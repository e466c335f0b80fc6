/*
 * Paints a black notch outline and lays a padlock and a face badge at its two ends. The sizes are
 * settled once from the geometry passed to the constructor, so a different notch needs a new view.
 * After that only the recognised flag changes, and setRecognised() passes it on to both children.
 */
#include "views/faceid/LockScreenNotchView.h"

#include "views/faceid/FaceIDBadge.h"
#include "views/faceid/FaceIDLock.h"
#include "views/kit/NotchShape.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace {

// Shares of the notch's height: at 32 points the padlock gets 11.52 and the badge 13.44.
constexpr qreal kLockShare = 0.36;
constexpr qreal kBadgeShare = 0.42;

} // namespace

LockScreenNotchView::LockScreenNotchView(const NotchGeometry &geometry, bool recognised, QWidget *parent)
    : QWidget(parent)
    , m_recognised(recognised)
    , m_lock(new FaceIDLock(recognised, kLockShare * geometry.notchHeight))
    , m_badge(new FaceIDBadge(recognised, kBadgeShare * geometry.notchHeight))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeFor(geometry));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kInsetPt, 0, kInsetPt, 0);
    row->setSpacing(0);
    row->addWidget(m_lock, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
}

QSize LockScreenNotchView::sizeFor(const NotchGeometry &geometry)
{
    return {int(std::lround(geometry.notchWidth + kExtraWidthPt)), int(std::lround(geometry.notchHeight))};
}

void LockScreenNotchView::setRecognised(bool recognised)
{
    // No repaint is asked for here, as the black outline does not depend on the flag.
    m_recognised = recognised;
    m_lock->setOpen(recognised);
    m_badge->setRecognised(recognised);
}

void LockScreenNotchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(NotchShape {kTopRadius, kBottomRadius}.path(rect()), Qt::black);
}
