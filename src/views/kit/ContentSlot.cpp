/*
 * Holds one content widget at a time and animates its replacement through a SlotPhaseEffect on
 * each widget involved. The current content is driven by the one insertion animator, while each
 * replaced widget moves to a list with an animator of its own, so several can be leaving at once.
 * A widget that has finished leaving is deleted here.
 */
#include "views/kit/ContentSlot.h"

#include <cmath>

namespace {

SlotPhaseEffect *phaseEffect(QWidget *widget)
{
    return widget ? qobject_cast<SlotPhaseEffect *>(widget->graphicsEffect()) : nullptr;
}

} // namespace

ContentSlot::ContentSlot(QSizeF size, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_inset(inset)
    , m_insertion(1)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
    m_insertion.setOnFrame([this] {
        if (SlotPhaseEffect *effect = phaseEffect(m_content))
            effect->setPhase(SlotPhase::mix(kInsertionFrom, {}, m_insertion.value()));
    });
    // Content in place is drawn directly, without an effect in the way.
    m_insertion.setOnFinished([this] {
        if (phaseEffect(m_content))
            m_content->setGraphicsEffect(nullptr);
    });
}

ContentSlot::~ContentSlot() = default;

QSize ContentSlot::sizeHint() const
{
    return {int(std::ceil(m_size.width())), int(std::ceil(m_size.height()))};
}

void ContentSlot::setSlotSize(QSizeF size, qreal inset)
{
    m_size = size;
    m_inset = inset;
    updateGeometry();
    resize(sizeHint());
    // Placed explicitly because a change of inset alone leaves the widget's size as it was, and
    // then no resize event comes.
    place(m_content);
}

SlotPhase ContentSlot::contentPhase() const
{
    const SlotPhaseEffect *effect = phaseEffect(m_content);
    return effect ? effect->phase() : SlotPhase {};
}

void ContentSlot::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    if (QWidget *old = m_content) {
        // Read while m_content is still the old widget. Content replaced halfway through growing
        // in shrinks from that phase instead of jumping to full size first.
        const SlotPhase startPhase = contentPhase(); // it may still be growing in
        if (!phaseEffect(old))
            old->setGraphicsEffect(new SlotPhaseEffect(old));
        auto animator = std::make_unique<Animator>(0);
        Animator *raw = animator.get();
        raw->setOnFrame([old = QPointer<QWidget>(old), raw, startPhase] {
            if (SlotPhaseEffect *effect = phaseEffect(old))
                effect->setPhase(SlotPhase::mix(startPhase, kRemovalTo, raw->value()));
        });
        raw->setOnFinished([this, old = QPointer<QWidget>(old)] {
            // Deferred: the animator that calls this lives in m_leaving.
            QMetaObject::invokeMethod(
                this,
                [this, old] {
                    // If the widget was destroyed in the meantime, both pointers are null and
                    // still match, so its entry goes too and the delete does nothing.
                    std::erase_if(m_leaving, [&](const Leaving &leaving) { return leaving.widget == old; });
                    delete old.data();
                },
                Qt::QueuedConnection);
        });
        // Moving the unique_ptr leaves the animator where it is, so `raw` stays valid until the
        // entry is erased.
        m_leaving.push_back({old, std::move(animator)});
        raw->easeTo(1, Animator::easeOut(), kRemovalMs);
        if (raw->value() >= 1) { // already there (render mode)
            std::erase_if(m_leaving, [&](const Leaving &leaving) { return leaving.widget == old; });
            delete old;
        }
    }
    m_content = content;
    if (!content)
        return;
    // setParent() hides the widget, hence the show() below. The starting phase is set before that,
    // so the content does not flash at full size.
    content->setParent(this);
    auto *effect = new SlotPhaseEffect(content);
    content->setGraphicsEffect(effect);
    m_insertion.jumpTo(0);
    effect->setPhase(kInsertionFrom);
    place(content);
    content->show();
    m_insertion.springTo(1, kInsertionSpring, kInsertionDelayMs);
    if (m_insertion.value() >= 1) // placed at once (render mode)
        content->setGraphicsEffect(nullptr);
}

void ContentSlot::place(QWidget *content)
{
    if (!content)
        return;
    const qreal width = qMax<qreal>(0, m_size.width() - 2 * m_inset);
    int height = int(std::ceil(m_size.height()));
    // Content that does not ask for more height keeps its own, at the top.
    if (!(content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        // A slot 80.2 high gives 81: content wanting 40 gets 40, content wanting 120 gets 81. A
        // wanted height of zero or less, as from an invalid size hint, takes the full height.
        const int wanted
            = content->hasHeightForWidth() ? content->heightForWidth(int(width)) : content->sizeHint().height();
        if (wanted > 0)
            height = qMin(height, wanted);
    }
    content->setGeometry(QRectF(m_inset, 0, width, height).toRect());
}

void ContentSlot::resizeEvent(QResizeEvent *)
{
    place(m_content);
}
