#include "views/kit/RenderableScrollView.h"

#include "core/RenderMode.h"
#include "views/kit/FocusRing.h"
#include "views/kit/LayoutFaults.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// A thin, quiet bar that suits the dark screens.
constexpr auto kScrollBarStyle = R"(
QScrollBar { background: transparent; border: none; margin: 0; }
QScrollBar:vertical { width: 10px; }
QScrollBar:horizontal { height: 10px; }
QScrollBar::handle { background: rgba(255, 255, 255, 56); border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 28px; }
QScrollBar::handle:horizontal { min-width: 28px; }
QScrollBar::handle:hover { background: rgba(255, 255, 255, 90); }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";

// Scrolls a control that the keyboard moved the focus to into view, as any scroll area does;
// a control that hid or greyed itself after a click hands the focus on too, and then the page
// stays where the pointer left it.
class FocusScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (FocusRing::keyboardUsedLast())
            return QScrollArea::focusNextPrevChild(next);
        return QWidget::focusNextPrevChild(next);
    }
};

} // namespace

RenderableScrollView::RenderableScrollView(
    Qt::Orientations axes, QWidget *content, Indicators indicators, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_axes(axes)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (RenderMode::isActive) {
        layout->addWidget(content, 0, Qt::AlignTop);
        layout->addStretch(1);
        return;
    }
    m_scrollArea = new FocusScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, never to the area itself, which shows no focus; the area
    // still scrolls a control that takes the focus into view.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    const auto policy = [&](Qt::Orientation axis) {
        if (!(axes & axis))
            return Qt::ScrollBarAlwaysOff;
        return indicators == Indicators::Visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    };
    m_scrollArea->setHorizontalScrollBarPolicy(policy(Qt::Horizontal));
    m_scrollArea->setVerticalScrollBarPolicy(policy(Qt::Vertical));
    m_scrollArea->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    m_scrollArea->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    // The scroll area sizes the content by its policy: a height-for-width content keeps saying
    // so, and one without a layout is never squeezed below the height it asks for (else it
    // would be fitted into the view and never scroll).
    QSizePolicy sizing = content->sizePolicy();
    if (!(axes & Qt::Horizontal))
        sizing.setHorizontalPolicy(QSizePolicy::Preferred);
    if ((axes & Qt::Vertical) && !content->layout() && !sizing.hasHeightForWidth())
        sizing.setVerticalPolicy(QSizePolicy::Minimum);
    content->setSizePolicy(sizing);
    m_scrollArea->setWidget(content);
    // What it cuts along the other axis is cut for good.
    LayoutFaults::markScrolling(*m_scrollArea, axes);
    content->setAutoFillBackground(false); // setWidget turned it on; what is behind must show
    layout->addWidget(m_scrollArea);
    m_scrollArea->viewport()->installEventFilter(this);
}

bool RenderableScrollView::event(QEvent *event)
{
    // The layout has placed the content by now, squeezed if it did not fit.
    const bool handled = QWidget::event(event);
    if (!m_scrollArea && m_runsPastTheBottom && (m_axes & Qt::Vertical)
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        const int width = m_content->width();
        const int needed
            = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
        if (needed > m_content->height())
            m_content->resize(width, needed);
    }
    return handled;
}

bool RenderableScrollView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_scrollArea && watched == m_scrollArea->viewport() && m_axes == Qt::Vertical
        && mergeWheel(*static_cast<QWheelEvent *>(event))) {
        event->accept();
        return true;
    }
    // Most mice have only a vertical wheel: on a sideways row it scrolls the row.
    if (event->type() == QEvent::Wheel && m_scrollArea && watched == m_scrollArea->viewport()
        && m_axes == Qt::Horizontal) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        if (qAbs(delta.y()) > qAbs(delta.x())) {
            QScrollBar *bar = m_scrollArea->horizontalScrollBar();
            bar->setValue(bar->value() - delta.y() * bar->singleStep() * kStepsPerNotch / 120);
            wheel->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RenderableScrollView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
    if (!m_scrollArea)
        return;
    const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    const QScrollBar *bar = vertical ? m_scrollArea->verticalScrollBar() : m_scrollArea->horizontalScrollBar();
    if ((m_axes & (vertical ? Qt::Vertical : Qt::Horizontal)) && bar->maximum() > bar->minimum())
        event->accept();
}

bool RenderableScrollView::mergeWheel(const QWheelEvent &wheel)
{
    const QPoint angle = wheel.angleDelta();
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // Sideways, a page at a time (with a key held), or over a list that fits: as the scroll area
    // takes it (or not the list's at all, and the notch may take it as a swipe).
    if (angle.y() == 0 || std::abs(angle.y()) < std::abs(angle.x()) || wheel.modifiers() != Qt::NoModifier
        || bar->maximum() <= bar->minimum())
        return false;
    // As far as the scroll area takes one step: three lines a notch, at most a page.
    const double step = angle.y() / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
    m_pendingScroll -= std::clamp<double>(wheel.inverted() ? -step : step, -bar->pageStep(), bar->pageStep());
    // Each step of a fast flick costs a scroll and a repaint; those within a frame of each
    // other are one scroll the eye cannot tell from many.
    if (!m_wheelFrame.isPending())
        scrollMerged();
    return true;
}

void RenderableScrollView::scrollMerged()
{
    const int by = int(m_pendingScroll);
    if (by == 0)
        return;
    // A part of a point waits for the next steps.
    m_pendingScroll -= by;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    bar->setValue(bar->value() + by);
    // The frame that follows takes what comes meanwhile; a frame with nothing ends the run.
    m_wheelFrame.schedule(kWheelFrameMs, [this] { scrollMerged(); });
}
