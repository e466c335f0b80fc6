/*
 * Shows the face set-up sheet: a round camera picture inside a progress ring, with a bubble
 * hinting at the pose asked for and lines of text around it. Readings from the shared camera pass
 * through onLiveChanged into the enrollment, which judges them and signals changes; updateView
 * then redraws the state from the enrollment and the camera. The camera is held from show to hide
 * through a retain and release pair guarded by one flag. Cancel, Done and Return all end in the
 * finished signal, which closes the dialog when the view was opened through present.
 */
#include "views/faceid/FaceEnrollmentView.h"

#include "core/RenderMode.h"
#include "services/FaceRecogniser.h"
#include "services/PermissionCenter.h"
#include "views/faceid/FadingLine.h"
#include "views/faceid/Nudge.h"
#include "views/faceid/ProgressRing.h"
#include "views/faceid/SetupSheet.h"
#include "views/kit/Blur.h"
#include "views/kit/CameraPreview.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/KitLabel.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/SlotPhaseEffect.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>

namespace {

const Spring kAppearSpring {0.5, 0.82};
constexpr qint64 kStepChangeMs = 280;
constexpr qreal kBubblePt = 62;
constexpr qreal kBubbleGlyphPt = 26;
constexpr qreal kBubbleStartScale = 0.7;
constexpr qreal kCheckPt = 68;
constexpr qreal kCheckStartScale = 0.9;
constexpr qreal kCheckGlowRadius = 16;
constexpr qreal kEntranceScale = 0.96;
constexpr int kSpinnerPt = 16;

// There is no default case, so a compiler that warns on switches can point out a newly added step.
// The empty string after the switch covers a value outside the listed ones.
QString glyph(FaceEnrollment::Step step)
{
    switch (step) {
    case FaceEnrollment::Step::center:
        return QStringLiteral("face.smiling");
    case FaceEnrollment::Step::left:
        return QStringLiteral("arrow.left");
    case FaceEnrollment::Step::right:
        return QStringLiteral("arrow.right");
    case FaceEnrollment::Step::tiltLeft:
        return QStringLiteral("arrow.counterclockwise");
    case FaceEnrollment::Step::tiltRight:
        return QStringLiteral("arrow.clockwise");
    }
    return {};
}

// A square around a point: side 20 about (0, 0) runs from (-10, -10) to (10, 10). The painting
// below moves its origin to the middle first, so it passes an empty point.
QRectF centred(QPointF centre, qreal side)
{
    return QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
}

} // namespace

// The middle of the ring: the bubble of the pose asked for, swinging its hint, or the green
// check mark once finished. Each new step brings a new bubble in from 0.7 of its size.
class FaceEnrollmentView::Centre final : public QWidget
{
public:
    explicit Centre(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // This widget lies over the whole cluster, so without this it would take the clicks meant
        // for the "Open Settings" button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_in.setOnFrame([this] { update(); });
    }

    std::optional<FaceEnrollment::Step> step() const { return m_step; }
    // Zero while the check mark shows, as there is no nudge then.
    double nudgePhase() const { return m_nudge ? m_nudge->phase() : 0; }

    // None shows the check mark.
    void present(std::optional<FaceEnrollment::Step> step, bool animated)
    {
        // updateView calls this on each change, mostly with the step already shown; returning
        // keeps the swing and the fade from starting over. An empty m_step also means the check
        // mark, so m_started is what tells "nothing presented yet" from "finished".
        if (m_started && step == m_step)
            return;
        m_started = true;
        m_step = step;
        // The old swing goes first, and the check mark gets none. m_step and m_nudge change
        // together here, and paintEvent relies on that when it uses m_nudge for a step.
        m_nudge.reset();
        if (step) {
            m_nudge = std::make_unique<Nudge>(*step, [this] { update(); });
            m_nudge->start();
        }
        // Jumping to 0 first makes each new bubble start from its smallest size, even when the one
        // before was still growing. Without animation it stands at full size at once.
        m_in.jumpTo(animated ? 0 : 1);
        if (animated)
            m_in.easeTo(1, Animator::easeInOut(), kStepChangeMs);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const double in = m_in.value();
        // Opacity has to stay within 0…1, while the scale below follows the raw value.
        painter.setOpacity(std::clamp(in, 0.0, 1.0));
        const qreal startScale = m_step ? kBubbleStartScale : kCheckStartScale;
        // Runs from the start scale to 1: halfway in, a bubble stands at 0.7 + 0.3 × 0.5 = 0.85
        // and the check mark at 0.95.
        const qreal scale = startScale + (1 - startScale) * in;
        painter.translate(centre);
        painter.scale(scale, scale);
        if (!m_step) {
            const QRectF box = centred({}, Symbol::side(kCheckPt));
            const QString name = QStringLiteral("checkmark.circle.fill");
            QColor glow = green();
            glow.setAlphaF(0.5f);
            Blur::paintShadow(painter, Symbol::outline(name, box, kCheckPt), glow, kCheckGlowRadius, QPointF());
            Symbol::paint(painter, name, box, kCheckPt, green());
            return;
        }
        // The origin is already the middle of the widget, so the shift comes before the turn: the
        // bubble moves along the widget's own axes and then rotates about its own centre. Both are
        // scaled along with the entrance.
        painter.translate(m_nudge->offset());
        painter.rotate(m_nudge->rotation());
        QPainterPath bubble;
        bubble.addEllipse(QPointF(), kBubblePt / 2, kBubblePt / 2);
        // The frosted ground under the glyph: a faint light veil, then the dark tint.
        painter.fillPath(bubble, QColor::fromRgbF(1, 1, 1, 0.08f));
        painter.fillPath(bubble, QColor::fromRgbF(0, 0, 0, 0.35f));
        Symbol::paint(painter, glyph(*m_step), centred({}, Symbol::side(kBubbleGlyphPt)), kBubbleGlyphPt, Qt::white);
    }

private:
    std::optional<FaceEnrollment::Step> m_step;
    bool m_started = false;
    std::unique_ptr<Nudge> m_nudge;
    Animator m_in {1};
};

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// The ring and the check mark share it.
const QColor &FaceEnrollmentView::green()
{
    static const QColor colour = QColor::fromRgbF(0.3f, 0.85f, 0.42f);
    return colour;
}

// The cluster is the parent of several other members, so it must be declared before them in the
// class: members are initialised in the order of declaration, not in the order of this list.
// Widgets made here without a parent get one when they are added to a layout, those of the
// refused-camera card in buildCluster.
FaceEnrollmentView::FaceEnrollmentView(FaceRecogniser &camera, FaceVault &vault, QWidget *parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_enrollment(vault)
    , m_cluster(new QWidget)
    , m_preview(new CameraPreview(nullptr, m_cluster))
    , m_spinner(new Spinner(Skin::secondaryLabel(), m_cluster))
    , m_denied(new QWidget(m_cluster))
    , m_settingsButton(new StyledButton(ButtonLabel::ofText(QStringLiteral("Open Settings")),
          std::make_unique<QuietButtonStyle>(Skin::label())))
    , m_settingsAnswer(new KitLabel(QString(), Typeface::text(11), Skin::secondaryLabel(), KitLabel::Wrap::Yes))
    , m_ring(new ProgressRing(green(), m_cluster))
    , m_centre(new Centre(m_cluster))
    , m_instruction(new FadingLine(Typeface::text(16, QFont::DemiBold), Skin::label(), 24))
    , m_status(new FadingLine(Typeface::text(12), Skin::secondaryLabel(), 16))
    , m_cancel(new StyledButton(
          ButtonLabel::ofText(QStringLiteral("Cancel")), std::make_unique<QuietButtonStyle>(Skin::label())))
    , m_done(new StyledButton(
          ButtonLabel::ofText(QStringLiteral("Done")), std::make_unique<FilledButtonStyle>(Skin::accent())))
{
    setFixedWidth(kWidthPt);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingPt, kPaddingPt, kPaddingPt, kPaddingPt);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setSpacing(5);
    auto *title = new KitLabel(QStringLiteral("Set Up Face Unlock"), Typeface::text(18, QFont::Bold), Skin::label());
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title, 0, Qt::AlignHCenter);
    m_explanation = new KitLabel(
        m_enrollment.explanation(), Typeface::text(12), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    m_explanation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->addWidget(m_explanation);
    layout->addLayout(header);

    buildCluster();
    // The ring's stroke, dots and glow reach past the cluster's middle; the spacing around it
    // gives that room back.
    constexpr int overhang = ProgressRing::kOverhangPt;
    layout->addSpacing(kSpacingPt - overhang);
    layout->addWidget(m_cluster, 0, Qt::AlignHCenter);
    layout->addSpacing(kSpacingPt - overhang);
    layout->addWidget(m_instruction);
    layout->addSpacing(kSpacingPt);
    layout->addWidget(m_status);
    layout->addSpacing(kSpacingPt);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addStretch(1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_done);
    footer->addStretch(1);
    layout->addLayout(footer);

    // The entrance: the cluster grows from 0.96 and fades in once shown.
    m_entrance = new SlotPhaseEffect(SlotPhaseEffect::Anchor::centre, m_cluster);
    m_entrance->setPhase({kEntranceScale, 0, 0});
    // The widget takes ownership of the effect, so m_entrance is a borrowed pointer that has to be
    // cleared when the effect is taken off. The frame callback tests it for that reason.
    m_cluster->setGraphicsEffect(m_entrance);
    m_appear.setOnFrame([this] {
        if (m_entrance)
            m_entrance->setPhase(SlotPhase::mix({kEntranceScale, 0, 0}, {}, m_appear.value()));
    });
    // The live picture is drawn directly once the entrance is over.
    m_appear.setOnFinished([this] { dropEntrance(); });

    connect(m_cancel, &QAbstractButton::clicked, this, &FaceEnrollmentView::finish);
    connect(m_done, &QAbstractButton::clicked, this, &FaceEnrollmentView::finish);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] {
        // The camera's page of the desktop's settings, or the sentence saying there is none.
        const SettingsPageAnswer answer = PermissionCenter::openSettingsPage(Permission::Camera);
        // A page that opens also clears the sentence left by an earlier failed try.
        m_settingsAnswer->setText(answer.opened ? QString() : answer.message);
        m_settingsAnswer->setVisible(!answer.opened);
    });

    connect(&m_camera, &FaceRecogniser::liveChanged, this, &FaceEnrollmentView::onLiveChanged);
    connect(&m_camera, &FaceRecogniser::accessChanged, this, [this] {
        m_enrollment.setAccessDenied(m_camera.access() == FaceRecogniser::Access::denied);
    });
    connect(&m_camera, &FaceRecogniser::isRunningChanged, this, &FaceEnrollmentView::updateView);
    connect(&m_enrollment, &FaceEnrollment::changed, this, &FaceEnrollmentView::updateView);
    // accessChanged tells of later changes, so the present state is read once here, before the
    // first updateView fills in the texts.
    m_enrollment.setAccessDenied(m_camera.access() == FaceRecogniser::Access::denied);
    // Puts the first bubble in place without a fade. The updateView that follows finds the same
    // step and leaves it alone.
    m_centre->present(m_enrollment.step(), false);
    updateView();
}

// The camera picture in its disc, the spinner, the refused-camera card, the ring and the centre
// stacked in one square.
void FaceEnrollmentView::buildCluster()
{
    // The ring's stroke, dots and glow reach past its frame; the cluster leaves room for them.
    constexpr int overhang = ProgressRing::kOverhangPt;
    constexpr int clusterPt = kRingPt + 2 * overhang;
    m_cluster->setFixedSize(clusterPt, clusterPt);
    m_cluster->setAttribute(Qt::WA_TranslucentBackground);
    // Centres the disc in the cluster by halving what is left over: in a cluster of 200, a disc of
    // 150 would start at 25. The preview and the refused-camera card share this rectangle.
    const QRect disc((clusterPt - kCirclePt) / 2, (clusterPt - kCirclePt) / 2, kCirclePt, kCirclePt);
    m_preview->setGeometry(disc);
    QPainterPath round;
    // The circle starts at 0, 0 because the path is in the preview's own coordinates, not the
    // cluster's.
    round.addEllipse(QRectF(0, 0, kCirclePt, kCirclePt));
    m_preview->setClipPath(round);
    m_spinner->setGeometry(QRect(QPoint(), QSize(kSpinnerPt, kSpinnerPt))
                               .translated(disc.center() - QPoint(kSpinnerPt / 2, kSpinnerPt / 2)));
    auto *deniedLayout = new QVBoxLayout(m_denied);
    deniedLayout->setContentsMargins(18, 0, 18, 0);
    deniedLayout->setSpacing(6);
    deniedLayout->addStretch(1);
    deniedLayout->addWidget(
        new SymbolView(QStringLiteral("video.slash"), 26, Skin::secondaryLabel()), 0, Qt::AlignHCenter);
    deniedLayout->addWidget(
        new KitLabel(QStringLiteral("Camera access is off"), Typeface::text(12, QFont::Medium), Skin::secondaryLabel()),
        0, Qt::AlignHCenter);
    deniedLayout->addWidget(m_settingsButton, 0, Qt::AlignHCenter);
    m_settingsAnswer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_settingsAnswer->hide();
    deniedLayout->addWidget(m_settingsAnswer);
    deniedLayout->addStretch(1);
    m_denied->setGeometry(disc);
    m_ring->setGeometry(0, 0, clusterPt, clusterPt);
    m_centre->setGeometry(0, 0, clusterPt, clusterPt);
    // The order matters: the ring goes above the picture and the card, then the centre above the
    // ring.
    m_ring->raise();
    m_centre->raise();
}

FaceEnrollmentView::~FaceEnrollmentView()
{
    // Covers a view destroyed while still shown. A hide during the base class's destructor no
    // longer reaches the hideEvent here, so the hold has to be given back now; after an ordinary
    // hide the flag is already false.
    if (m_holdsCamera)
        m_camera.release();
}

// Cancel and Done both lead to accept, so the dialog's result does not tell a finished set-up from
// an abandoned one.
QDialog *FaceEnrollmentView::present(QWidget *parent)
{
    auto *view = new FaceEnrollmentView(FaceRecogniser::shared());
    QDialog *dialog = SetupSheet::present(parent, view);
    connect(view, &FaceEnrollmentView::finished, dialog, &QDialog::accept);
    return dialog;
}

void FaceEnrollmentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A view hidden and shown again takes a new hold, as hideEvent gave the old one back. The flag
    // keeps retain and release in pairs if a show event comes twice.
    if (!m_holdsCamera) {
        m_holdsCamera = true;
        m_camera.retain();
        // No prompt on this system: this reads the permission afresh.
        (void)m_camera.requestAccess();
        m_enrollment.setAccessDenied(m_camera.access() == FaceRecogniser::Access::denied);
    }
    // Return reaches keyPressEvent only while this view has the focus.
    setFocus();
    // The entrance plays on the first show and is not repeated when the view comes back.
    if (!m_appeared) {
        m_appeared = true;
        m_appear.springTo(1, kAppearSpring);
        // Still pictures jump to the end without a finish.
        if (!m_appear.isRunning())
            dropEntrance();
    }
}

void FaceEnrollmentView::dropEntrance()
{
    // Qt deletes the effect when it is replaced, so the pointer is cleared right after. A second
    // call finds no effect and changes nothing.
    m_cluster->setGraphicsEffect(nullptr);
    m_entrance = nullptr;
}

void FaceEnrollmentView::keyPressEvent(QKeyEvent *event)
{
    // Return presses "Done", the default button once finished.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_enrollment.isDone()) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FaceEnrollmentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // However the sheet goes away, the one hold taken when it appeared ends.
    if (m_holdsCamera) {
        // Cleared together with the release, so the destructor does not release a second time.
        m_holdsCamera = false;
        m_camera.release();
    }
}

// Passes each reading on once, told apart by its timestamp. The same stamp again is dropped; a
// reading that disappears gives an empty stamp, which differs from the last one and so reaches the
// enrollment once as "no reading".
void FaceEnrollmentView::onLiveChanged()
{
    const std::optional<FaceRecogniser::Reading> &live = m_camera.live();
    const std::optional<QDateTime> stamp = live ? std::optional(live->timestamp) : std::nullopt;
    if (stamp == m_lastReading)
        return;
    m_lastReading = stamp;
    m_enrollment.consume(live);
}

// Refusal is tested first and wins over the running state. A camera that is allowed but not
// running counts as starting, which shows the spinner.
FaceEnrollmentView::Disc FaceEnrollmentView::disc() const
{
    if (m_camera.access() == FaceRecogniser::Access::denied)
        return Disc::denied;
    return m_camera.isRunning() ? Disc::live : Disc::starting;
}

QString FaceEnrollmentView::instructionText() const
{
    return m_instruction->text();
}

QString FaceEnrollmentView::statusText() const
{
    return m_status->text();
}

QString FaceEnrollmentView::settingsAnswer() const
{
    // Asks whether the label was hidden itself, not whether it is on screen, so the answer is
    // right even while the sheet is not shown.
    return m_settingsAnswer->isHidden() ? QString() : m_settingsAnswer->text();
}

std::optional<FaceEnrollment::Step> FaceEnrollmentView::bubbleStep() const
{
    return m_centre->step();
}

double FaceEnrollmentView::nudgePhase() const
{
    return m_centre->nudgePhase();
}

// Brings all the parts in line with the camera and the enrollment. It keeps no state of its own,
// so it can run at any time and as often as signals arrive.
void FaceEnrollmentView::updateView()
{
    const Disc shown = disc();
    m_denied->setVisible(shown == Disc::denied);
    m_spinner->setVisible(shown == Disc::starting);
    m_preview->setVisible(shown == Disc::live);
    // The preview is given the session only while live and lets go of it in the other states.
    m_preview->setSession(shown == Disc::live ? &m_camera.session() : nullptr);

    const bool done = m_enrollment.isDone();
    // The cast keeps the fraction: with two poses of five, whole-number division would give 0
    // instead of 0.4.
    const double captured = double(m_enrollment.captured().size()) / FaceEnrollment::kStepCount;
    m_ring->setProgress(done ? 1 : captured);
    m_ring->setCaptured(m_enrollment.captured());
    m_ring->setCurrent(done ? std::nullopt : std::optional(m_enrollment.step()));
    // The fade is skipped while the view is not visible, as during construction.
    m_centre->present(done ? std::nullopt : std::optional(m_enrollment.step()), isVisible());

    m_instruction->setText(m_enrollment.instructionText());
    m_explanation->setText(m_enrollment.explanation());
    m_status->setText(m_enrollment.subtitle());
    // "Done" is the prominent one, and Return presses it.
    m_cancel->setVisible(!done);
    m_done->setVisible(done);
}

// The one of the two buttons now showing, chosen by the same test as in updateView.
StyledButton *FaceEnrollmentView::button() const
{
    return m_enrollment.isDone() ? m_done : m_cancel;
}

// Leaves the camera alone: the hold ends in hideEvent once the sheet goes away.
void FaceEnrollmentView::finish()
{
    Q_EMIT finished();
}

void FaceEnrollmentView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Skin::ground());
}
