// Frames whatever one notch state shows: the content is inset on its leading and trailing
// edges, framed to exactly `size` and aligned to the top. Replacing it lets the new
// content grow in (from smaller, blurred and clear, on a spring after a short delay) while
// the old one shrinks away blurred and clear, quickly.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/SlotPhaseEffect.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class ContentSlot : public QWidget
{
    Q_OBJECT

public:
    static constexpr SlotPhase kInsertionFrom {0.92, 18, 0};
    static constexpr SlotPhase kRemovalTo {0.96, 12, 0};
    static constexpr Spring kInsertionSpring {0.3, 0.88};
    static constexpr qint64 kInsertionDelayMs = 30;
    static constexpr qint64 kRemovalMs = 90;

    ContentSlot(QSizeF size, qreal inset, QWidget *parent = nullptr);
    ~ContentSlot() override;

    QSizeF slotSize() const { return m_size; }
    qreal inset() const { return m_inset; }
    void setSlotSize(QSizeF size, qreal inset);

    QWidget *content() const { return m_content; }
    // Takes ownership; the previous content leaves with the removal transition.
    void setContent(QWidget *content);

    // The phase the current content is drawn in.
    SlotPhase contentPhase() const;
    // Contents still leaving.
    int leavingCount() const { return int(m_leaving.size()); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Leaving
    {
        QPointer<QWidget> widget;
        std::unique_ptr<Animator> animator;
    };

    void place(QWidget *content);

    QSizeF m_size;
    qreal m_inset;
    QPointer<QWidget> m_content;
    Animator m_insertion;
    std::vector<Leaving> m_leaving;
};
