/*
 * Draws one requirement row and keeps its right-hand control in step with a status and a busy
 * flag. The owner drives it: a click only runs the action passed in, and the row changes its look
 * once setState() receives a new pair. setState() rewrites the detail line, swaps the trailing
 * widget through rebuildTrailing() and schedules a repaint, because the round indicator is painted
 * by hand rather than being a child widget. The note under the texts is independent of this and
 * stays until setNote() changes it.
 */
#include "views/faceid/FaceIDStepRow.h"

#include "core/SystemColours.h"
#include "views/kit/KitLabel.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kPaddingHPt = 14;
constexpr int kPaddingVPt = 11;
constexpr int kSpacingPt = 11;
constexpr qreal kIndicatorSymbolPt = 11;
constexpr qreal kCheckPt = 12;
constexpr int kSpinnerPt = 16;

QColor orange()
{
    return QColor(SystemColour::orange);
}

// Replaces the alpha rather than scaling it, so a colour that was already translucent also ends at
// 0.16.
QColor faint(QColor colour)
{
    colour.setAlphaF(0.16f);
    return colour;
}

} // namespace

FaceIDStepRow::FaceIDStepRow(FaceIDStep step, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_step(step)
    , m_action(std::move(action))
    , m_detail(new KitLabel(detail(step), Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes))
    , m_note(new KitLabel(QString(), Typeface::text(11.5), orange(), KitLabel::Wrap::Yes))
    , m_layout(new QHBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(kPaddingHPt, kPaddingVPt, kPaddingHPt, kPaddingVPt);
    m_layout->setSpacing(kSpacingPt);
    // Empty room for the circle that paintEvent() draws at the same left padding; the two places
    // have to change together.
    m_layout->addSpacing(kIndicatorPt);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(title(step), Typeface::text(13, QFont::Medium), Skin::label()));
    texts->addWidget(m_detail);
    m_note->hide();
    texts->addWidget(m_note);
    // Stretch 1 gives the texts the spare width, which keeps the trailing widget at the right
    // edge. Adding the layout here also makes the labels, created without a parent, children of
    // the row.
    m_layout->addLayout(texts, 1);
    rebuildTrailing();
    m_built = true;
}

QString FaceIDStepRow::title(FaceIDStep step)
{
    switch (step) {
    case FaceIDStep::camera:
        return QStringLiteral("Camera Access");
    case FaceIDStep::accessibility:
        return QStringLiteral("Accessibility Access");
    case FaceIDStep::face:
        return QStringLiteral("Your Face");
    case FaceIDStep::password:
        return QStringLiteral("Login Password");
    }
    return {};
}

QString FaceIDStepRow::detail(FaceIDStep step)
{
    switch (step) {
    case FaceIDStep::camera:
        return QStringLiteral("Used to recognise you. No photograph is ever stored.");
    case FaceIDStep::accessibility:
        return QStringLiteral("Face unlock types your password, and the system only lets a trusted app do that.");
    case FaceIDStep::face:
        return QStringLiteral("Five angles, measured and kept as numbers in an encrypted file.");
    case FaceIDStep::password:
        return QStringLiteral("Checked against your account, then encrypted and locked to this computer.");
    }
    return {};
}

QString FaceIDStepRow::symbol(FaceIDStep step)
{
    switch (step) {
    case FaceIDStep::camera:
        return QStringLiteral("camera.fill");
    case FaceIDStep::accessibility:
        return QStringLiteral("accessibility");
    case FaceIDStep::face:
        return QStringLiteral("faceid");
    case FaceIDStep::password:
        return QStringLiteral("key.fill");
    }
    return {};
}

QString FaceIDStepRow::buttonTitle(FaceIDStep step, FaceIDStepStatus status)
{
    if (status == FaceIDStepStatus::blocked)
        return QStringLiteral("Open Settings");
    switch (step) {
    case FaceIDStep::camera:
    case FaceIDStep::accessibility:
        return QStringLiteral("Allow");
    case FaceIDStep::face:
        return QStringLiteral("Set Up");
    case FaceIDStep::password:
        return QStringLiteral("Enter");
    }
    return {};
}

void FaceIDStepRow::setState(FaceIDStepStatus status, bool busy)
{
    // Repeating a state must not replace the button or restart a spinner. The constructor has
    // already built the pending, not busy look, so a first call with that pair does nothing
    // either.
    if (status == m_status && busy == m_busy)
        return;
    m_status = status;
    m_busy = busy;
    const bool blocked = status == FaceIDStepStatus::blocked;
    m_detail->setText(blocked
            ? QStringLiteral("Refused by the system, so Quillbeam cannot ask again. Allow it in Settings.")
            : detail(m_step));
    m_detail->setColor(blocked ? orange() : Skin::secondaryLabel());
    rebuildTrailing();
    update();
}

void FaceIDStepRow::setNote(const QString &note)
{
    m_note->setText(note);
    // A hidden label takes no room in the layout, so an empty note leaves no blank line.
    m_note->setVisible(!note.isEmpty());
}

QString FaceIDStepRow::note() const
{
    return m_note->text();
}

QString FaceIDStepRow::detailText() const
{
    return m_detail->text();
}

void FaceIDStepRow::rebuildTrailing()
{
    if (m_trailing) {
        m_layout->removeWidget(m_trailing);
        // Deferred because this can run inside the button's own clicked signal, when the action
        // leads to setState(); deleting it there would pull the sender from under its signal.
        // Hiding it keeps the old widget from showing beside its replacement until the event loop
        // deletes it.
        m_trailing->deleteLater();
        m_trailing->hide();
    }
    m_button = nullptr;
    // Done wins over busy, and busy over the button: a blocked row that is busy shows a spinner,
    // though its circle stays orange.
    if (m_status == FaceIDStepStatus::done) {
        m_trailing = new SymbolView(QStringLiteral("checkmark"), kCheckPt, Skin::positive());
    } else if (m_busy) {
        auto *spinner = new Spinner(Skin::secondaryLabel());
        spinner->setFixedSize(kSpinnerPt, kSpinnerPt);
        m_trailing = spinner;
    } else {
        m_button = new StyledButton(ButtonLabel::ofText(buttonTitle(m_step, m_status)),
            std::make_unique<QuietButtonStyle>(Skin::label()));
        connect(m_button, &QAbstractButton::clicked, this, [this] {
            if (m_action)
                m_action();
        });
        m_trailing = m_button;
    }
    m_layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    // A child added to an already visible parent needs an explicit show; the one built during
    // construction comes up together with the row.
    if (m_built)
        m_trailing->show();
}

void FaceIDStepRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF indicator(kPaddingHPt, (height() - kIndicatorPt) / 2.0, kIndicatorPt, kIndicatorPt);
    QColor circle = Skin::well();
    QColor ink = Skin::tertiaryLabel();
    QString name = symbol(m_step);
    switch (m_status) {
    case FaceIDStepStatus::done:
        circle = faint(Skin::positive());
        ink = Skin::positive();
        break;
    case FaceIDStepStatus::blocked:
        circle = faint(orange());
        ink = orange();
        name = QStringLiteral("exclamationmark");
        break;
    case FaceIDStepStatus::pending:
        break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(indicator);
    Symbol::paint(painter, name, indicator, kIndicatorSymbolPt, ink);
}
