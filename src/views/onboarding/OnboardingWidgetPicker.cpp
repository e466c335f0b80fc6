/*
 * Lays out one chip per offered section, each a live view of that section's flag in Settings. A
 * click writes the flag; Settings::changed leads back to follow, which re-reads it, sets the
 * checked state and springs m_on towards 0 or 1. drawChip takes its colours, border and title
 * weight from m_on, so a change made elsewhere in Settings animates the chip just as a click does.
 */
#include "views/onboarding/OnboardingWidgetPicker.h"

#include "model/OnboardingFlow.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/Animator.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/PeekInk.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/ChipPressStyle.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kSymbolPt = 15;
constexpr qreal kSymbolFramePt = 17;
constexpr qreal kTitlePt = 9.5;
constexpr qreal kMinimumTitleScale = 0.8;
constexpr qreal kContentSpacingPt = 4;
constexpr qreal kCornerRadiusPt = 9;

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// One section's chip: its colours, weight and border follow the setting on a spring.
class WidgetChip final : public StyledButton
{
public:
    WidgetChip(NookSection section, Settings &settings)
        : StyledButton(ButtonLabel(), std::make_unique<ChipPressStyle>())
        , m_section(section)
        , m_settings(settings)
        , m_on(settings.isEnabled(section) ? 1 : 0)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // An explicit minimum overrides the label's own, so long titles cannot force a column
        // wider than its share.
        setMinimumWidth(10);
        setFixedHeight(int(OnboardingWidgetPicker::kChipHeightPt));
        setCheckable(true);
        setAccessibleName(section.title());
        setAccessibleDescription(QStringLiteral("Shows %1 in the notch").arg(section.title()));
        m_on.setOnFrame([this] { update(); });
        relabel(QSizeF(width(), height()));
        // Each chip hears about any settings change and re-reads only its own section. With the
        // chip as context, the connection ends when the chip is destroyed.
        QObject::connect(&settings, &Settings::changed, this, [this] { follow(); });
        // The tap writes the opposite of what the chip showed, so the two never disagree.
        QObject::connect(this, &QAbstractButton::clicked, this, [this] {
            m_settings.setEnabled(!m_shownOn, m_section);
            Haptics::alignment();
        });
        follow();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        StyledButton::resizeEvent(event);
        relabel(QSizeF(event->size()));
    }

private:
    void follow()
    {
        const bool on = m_settings.isEnabled(m_section);
        m_shownOn = on;
        // setChecked does not emit clicked, so following the setting cannot write it back in a
        // loop.
        setChecked(on);
        m_on.springTo(on ? 1 : 0, OnboardingWidgetPicker::kToggleSpring);
    }

    // The label carries a fixed draw size, so it is rebuilt on each resize to keep the drawing as
    // large as the chip. The closure reads the chip's members when it paints, so animation frames
    // need only update().
    void relabel(QSizeF size)
    {
        ButtonLabel label;
        label.symbol = m_section.symbol();
        label.drawSize = size;
        label.draw = [this](QPainter &painter, const QRectF &rect) { drawChip(painter, rect); };
        setLabel(label);
    }

    void drawChip(QPainter &painter, const QRectF &rect) const
    {
        // A spring can pass its target; the clamp keeps the colour mixes and the border's alpha in
        // range.
        const qreal on = std::clamp(m_on.value(), 0.0, 1.0);
        const QColor tint = m_section.tint();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(rect, kCornerRadiusPt),
            Animator::mix(PeekInk::surfaceFill(), withAlpha(tint, 0.16), on));
        if (on > 0) {
            // The half-unit inset keeps the 1-wide stroke inside the chip, and the radius shrinks
            // by the same half so that the curves stay parallel.
            painter.strokePath(ContinuousShape::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadiusPt - 0.5),
                QPen(withAlpha(tint, 0.55 * on), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        }
        // Weight switches at the halfway point rather than blending, so the title must be measured
        // with the weight chosen for this frame.
        QFont font = Typeface::text(kTitlePt, on >= 0.5 ? QFont::DemiBold : QFont::Medium);
        const QString title = m_section.title();
        // Two units stay free on each side. With 70 available, a title 80 wide scales by 0.875 to
        // about 8.3 pt; one 100 wide would need 0.7, stops at 0.8 (7.6 pt) and is elided if it
        // still does not fit.
        const qreal available = rect.width() - 4;
        const qreal natural = QFontMetricsF(font).horizontalAdvance(title);
        // Too long for the column: shrink down to 80 % on one line rather than wrap.
        if (natural > available)
            font = Typeface::text(kTitlePt * std::max(kMinimumTitleScale, available / natural),
                on >= 0.5 ? QFont::DemiBold : QFont::Medium);
        // Measured after any shrinking, so symbol and title stay centred as one block: a title 12
        // high makes 17 + 4 + 12 = 33, starting 16.5 above the centre.
        const qreal titleHeight = QFontMetricsF(font).height();
        const qreal top = rect.center().y() - (kSymbolFramePt + kContentSpacingPt + titleHeight) / 2;
        // The symbol is centred in its fixed frame, so its own size does not move the title.
        const qreal side = Symbol::side(kSymbolPt);
        Symbol::paint(painter, m_section.symbol(),
            QRectF(rect.center().x() - side / 2, top + (kSymbolFramePt - side) / 2, side, side), kSymbolPt,
            Animator::mix(PeekInk::softText(), tint, on));
        painter.setFont(font);
        painter.setPen(Animator::mix(PeekInk::faintText(), PeekInk::strongText(), on));
        painter.drawText(QRectF(rect.left(), top + kSymbolFramePt + kContentSpacingPt, rect.width(), titleHeight),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(title, Qt::ElideRight, rect.width()));
        painter.restore();
    }

    NookSection m_section;
    Settings &m_settings;
    Animator m_on;
    // The state last read from Settings. The button's checked flag cannot stand in for it, because
    // a checkable button flips that flag before it emits clicked.
    bool m_shownOn = false;
};

} // namespace

OnboardingWidgetPicker::OnboardingWidgetPicker(Settings &settings, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(int(kSidePaddingPt), 0, int(kSidePaddingPt), 0);
    grid->setHorizontalSpacing(int(kSpacingPt));
    grid->setVerticalSpacing(int(kSpacingPt));
    const QList<NookSection> &sections = NookSection::offered();
    for (int i = 0; i < sections.size(); ++i) {
        auto *chip = new WidgetChip(sections[i], settings);
        // chip() finds its button by this name, so raw values must differ between sections.
        chip->setObjectName(sections[i].rawValue());
        // Fills row by row: with three columns, index 4 would land in row 1, column 1.
        grid->addWidget(chip, i / kColumns, i % kColumns);
    }
    for (int column = 0; column < kColumns; ++column)
        grid->setColumnStretch(column, 1);
    // Rounded up so that a fractional height does not cut into the last row.
    setFixedHeight(int(std::ceil(gridHeight())));
}

qreal OnboardingWidgetPicker::gridHeight()
{
    // The flow supplies this height, so a change to the chip height, spacing or column count here
    // must agree with its figure.
    return OnboardingFlow::widgetPickerGridHeight();
}

StyledButton *OnboardingWidgetPicker::chip(NookSection section) const
{
    // Gives nullptr for a section that is not offered, since no chip was made for it.
    return findChild<StyledButton *>(section.rawValue());
}
