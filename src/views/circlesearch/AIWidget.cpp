/*
 * Lays out a symbol, a button and a hint line as one centred stack. The button is a real child
 * placed in resizeEvent(), while the symbol and hint are painted; both take their positions from
 * stackTop(), so the three stay aligned. A click starts the shared circle-search controller, and a
 * change of the stored hot key label repaints the hint.
 */
#include "views/circlesearch/AIWidget.h"

#include "model/NotchViewModel.h"
#include "platform/HotKeyCodes.h"
#include "services/CircleSearchController.h"
#include "services/Settings.h"
#include "views/kit/Ink.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QColor symbolColour()
{
    return Ink::glass ? Ink::primary(0.55) : QColor::fromRgbF(0.72, 0.72, 0.72);
}

QColor hintColour()
{
    return Ink::glass ? Ink::primary(0.3) : QColor::fromRgbF(0.55, 0.55, 0.55);
}

} // namespace

AIWidget::AIWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_settings(vm.settings())
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_button = new StyledButton(
        ButtonLabel::ofText(QStringLiteral("Circle to Search")), std::make_unique<SurfaceButtonStyle>(), this);
    connect(m_button, &QAbstractButton::clicked, this, [] { CircleSearchController::shared().begin(); });
    // The label is read again at each paint, so a repaint is all a change needs.
    connect(&m_settings, &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::circleSearchHotKeyLabel)
            update();
    });
}

QString AIWidget::hint(const QString &hotKeyLabel)
{
    return QStringLiteral("or press ") + HotKeyCodes::shownLabel(hotKeyLabel) + QStringLiteral(" anywhere");
}

// Adds up symbol, gap, button, gap and hint, and halves what is left: a stack of 80 in a height of
// 120 starts at 20. An item added to the stack has to be counted here and in the offsets of
// resizeEvent() and paintEvent().
qreal AIWidget::stackTop() const
{
    const qreal total = Symbol::side(kSymbolPt) + kSpacingPt + m_button->sizeHint().height() + kSpacingPt
        + QFontMetricsF(Typeface::text(kHintPt)).height();
    return (height() - total) / 2;
}

void AIWidget::resizeEvent(QResizeEvent *)
{
    const QSize button = m_button->sizeHint();
    m_button->setGeometry(int((width() - button.width()) / 2), int(stackTop() + Symbol::side(kSymbolPt) + kSpacingPt),
        button.width(), button.height());
}

void AIWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal side = Symbol::side(kSymbolPt);
    const qreal top = stackTop();
    Symbol::paint(painter, QStringLiteral("lasso.sparkles"), QRectF((width() - side) / 2, top, side, side), kSymbolPt,
        symbolColour());
    const QFont font = Typeface::text(kHintPt);
    // Skips the space the button fills, using the same size hint resizeEvent() gave it.
    const qreal hintTop = top + side + kSpacingPt + m_button->sizeHint().height() + kSpacingPt;
    painter.setFont(font);
    painter.setPen(hintColour());
    const QRectF line(kPaddingPt, hintTop, width() - 2 * kPaddingPt, QFontMetricsF(font).height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
        QFontMetricsF(font).elidedText(hint(m_settings.circleSearchHotKeyLabel()), Qt::ElideRight, line.width()));
}
