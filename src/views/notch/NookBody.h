// The widget row of the opened panel: the visible sections side by side at their fitted
// widths with hairlines between them, or, with no section, a one-line way to choose some.
// Sections' underlays (SectionUnderlay) are painted on the body's parent, under the body, so
// the body's edges do not cut them.
#pragma once

#include "core/NookSection.h"
#include "views/kit/StyledButton.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class NotchViewModel;
class QPainter;
class VerticalHairline;

class NookBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCellWidth = 46;
    static constexpr qreal kDividerSpace = 6; // on each side of the 1 pt hairline
    static constexpr qreal kGap = 2 * kDividerSpace + 1;
    static constexpr qreal kMinNookHeight = 110;
    static constexpr qreal kMaxNookHeight = 220;
    static constexpr qreal kBodyInsets = 20; // the opened view's top and bottom insets
    static constexpr qreal kEmptySpacing = 8;
    // A section whose area is not in this version says so in its place.
    static constexpr qreal kNotBuiltSymbolPt = 20;
    static constexpr qreal kNotBuiltTitlePt = 12;
    static constexpr qreal kNotBuiltNotePt = 10;
    static constexpr qreal kNotBuiltSpacing = 6;
    static inline const QString kNotBuiltText = QStringLiteral("Not in this version yet");

    explicit NookBody(NotchViewModel &vm, QWidget *parent = nullptr);

    // What an area that is not in this version shows in its place: its symbol and name, and
    // that it is not there yet, rather than a silent black gap.
    static void paintNotBuilt(QPainter &painter, const QRectF &frame, const QString &symbol, const QString &title);

    // The row's height for a stored nook height.
    static qreal rowHeight(double nookHeight);
    // A section's width: its cells × 46 × scale, rounded half away from zero.
    static qreal sectionWidth(int cells, qreal scale);
    // The row's widths once every section has at least the width it needs whole (a tab's
    // title, its widget's minimum size hint; 0 asks for nothing): what is missing is taken
    // from the others in proportion to what each has beyond its own need, to whole points and
    // the same total. A row without the room for every need stays as it was.
    static QList<qreal> fitted(const QList<qreal> &widths, const QList<qreal> &needs);

    // Each visible section's slot in the body, in order.
    QList<QPair<NookSection, QRectF>> sectionFrames() const { return m_frames; }
    // The section's widget, nullptr while its area has none registered (its place then says
    // that it is not in this version yet).
    QWidget *widget(NookSection section) const { return m_widgets.value(section); }
    QList<VerticalHairline *> dividers() const;
    bool isEmptyState() const { return m_emptyState; }
    StyledButton *chooseButton() const { return m_choose; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void place();

    NotchViewModel &m_vm;
    QList<NookSection> m_sections;
    // Keyed by section, so a widget keeps its own state while its section stays visible.
    QHash<NookSection, QPointer<QWidget>> m_widgets;
    QList<QPointer<VerticalHairline>> m_dividers;
    QList<QPair<NookSection, QRectF>> m_frames;
    bool m_emptyState = false;
    QPointer<StyledButton> m_choose;
};
