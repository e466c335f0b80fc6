#include "views/settings/PresencePane.h"

#include "core/RenderMode.h"
#include "services/FaceRecogniser.h"
#include "services/FaceVault.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/faceid/FaceEnrollmentView.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/FaceUnlockSection.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/PermissionLine.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SymbolLabel.h"

#include <QComboBox>
#include <QDialog>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using namespace PaneBuilding;

namespace {

constexpr int kSliderWidthPt = 150;
constexpr int kSecondsWidthPt = 42;
constexpr int kStrictnessWidthPt = 46;
constexpr int kValueGapPt = 10;
constexpr qreal kNotePointSize = 12.5;
// Fine enough to read as continuous; the stored value keeps whatever precision it had.
constexpr double kStrictnessStep = 0.0005;

const QString kFaceFooter = QStringLiteral("Five angles are measured and kept as numbers in an encrypted file on this "
                                           "computer. No photograph is stored, and nothing leaves the machine.");
constexpr auto kNoFramesNote = "No camera frames for a while: the presence lock cannot see anyone";
const QString kLegacyNotice = QStringLiteral("This enrollment predates appearance matching and uses face shape alone. "
                                             "Setting up again is noticeably more discriminating.");
const QString kOutdatedNotice = QStringLiteral("This enrollment was measured with an older appearance measure that "
                                               "can no longer be compared, so nothing matches. Set up again.");

QString wholeSeconds(double seconds)
{
    return QString::number(qint64(std::trunc(seconds))) + QStringLiteral("s");
}

void readFaceCamera(double seconds, FaceCheck::Done done)
{
    (void)FaceRecogniser::shared().readSequence(seconds, true, std::move(done));
}

// A slider and its value text, as the page's timing rows show them.
QWidget *secondsControl(double minimum, double maximum, double step, RowValue *value, std::function<double()> get,
    std::function<void(double)> set, QObject *context)
{
    return sideBySide(
        {slider(minimum, maximum, step, kSliderWidthPt, std::move(get), std::move(set), context), value}, kValueGapPt);
}

KitLabel *note(const QString &text = {})
{
    return new KitLabel(text, Typeface::text(kNotePointSize), Skin::secondaryLabel());
}

QString livenessLine(const FaceLiveness::Verdict &verdict)
{
    switch (verdict.call.kind) {
    case FaceLiveness::Call::Kind::live:
        return verdict.blinked ? QString::asprintf("Live: you blinked (motion %.4f)", verdict.motion)
                               : QString::asprintf("Live: moving (motion %.4f)", verdict.motion);
    case FaceLiveness::Call::Kind::spoof:
        // The reason is ours, but it stays out of the format string.
        return QStringLiteral("Photo or screen: ") + verdict.call.reason
            + QString::asprintf(" (motion %.4f)", verdict.motion);
    case FaceLiveness::Call::Kind::undecided:
        break;
    }
    if (!verdict.call.reason.isEmpty())
        return QStringLiteral("Undecided: ") + verdict.call.reason;
    return QStringLiteral("Not enough frames to judge");
}

} // namespace

PresencePane::PresencePane(QWidget *parent)
    : QWidget(parent)
    , m_read(readFaceCamera)
    , m_presentEnrollment(FaceEnrollmentView::present)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();

    // 1. Camera access, only while it is refused.
    m_cameraCard = new SettingsCard;
    // The camera as the permission centre sees it, with the action every view of it offers.
    m_cameraLine = new PermissionLine(Permission::Camera, QStringLiteral("exclamationmark.triangle.fill"),
        SystemColor::orange, QStringLiteral("Camera Access Is Turned Off"),
        QStringLiteral("Quillbeam needs the camera to recognise your face. Turn it on in the desktop's privacy "
                       "settings, then reopen this window."));
    m_cameraCard->addRow(m_cameraLine);

    // 3. Locking.
    auto *lockingCard = new SettingsCard(QStringLiteral("Locking"), {},
        QStringLiteral("The camera is only used once the keyboard and mouse have been quiet. While you are typing, "
                       "you are obviously there. Someone else's face counts double, so a stranger sitting down locks "
                       "it sooner. Photos of you held before the camera can keep it from locking."));
    m_lockSwitch = boolSwitch(
        this, [&settings] { return settings.presenceLock(); }, [&settings](bool on) { settings.setPresenceLock(on); });
    m_lockRow = new SettingsRow(
        QStringLiteral("lock.fill"), SystemColor::red, QStringLiteral("Lock When You Walk Away"), {}, m_lockSwitch);
    lockingCard->addRow(m_lockRow);
    m_lockingGroup = lockingCard->addGroup(false);
    m_idleValue = value(kSecondsWidthPt);
    m_lockingGroup->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Idle Time Before Checking"), {},
        secondsControl(
            10, 180, 5, m_idleValue, [&settings] { return settings.presenceIdleSeconds(); },
            [&settings](double seconds) { settings.setPresenceIdleSeconds(seconds); }, this)));
    Entries misses;
    for (int checks = 1; checks <= 5; ++checks)
        misses.append(
            {checks == 1 ? QStringLiteral("After 1 check") : QStringLiteral("After %1 checks").arg(checks), checks});
    m_misses = picker(
        misses, kSliderWidthPt, [&settings] { return QVariant(int(settings.presenceMisses())); },
        [&settings](const QVariant &checks) { settings.setPresenceMisses(checks.toInt()); }, this);
    m_lockingGroup->addRow(
        new SettingsRow(QString(), Skin::accent(), QStringLiteral("Checks Before Locking"), {}, m_misses));

    // 4. Face unlock.
    m_faceUnlock = new FaceUnlockSection;

    // 5. Security.
    auto *securityCard = new SettingsCard(QStringLiteral("Security"), {},
        QStringLiteral(
            "With an ordinary camera, face unlock is a convenience, not a lock against someone holding "
            "photos or a video of you: in our tests, photos of you held in turn unlocked within five tries "
            "in up to 85 locks of 100, whether or not a 3D face is required. Where that matters, your password is "
            "the protection. Face unlock needs a "
            "blink, refuses a face that jumps between frames as swapped pictures do or that moves like a "
            "flat surface, and judges only a look read at least 12.5 times a second throughout, with no "
            "gap. After five judged looks that did not unlock, or two minutes of looks it could not judge, it "
            "waits until you type your password."));
    m_securityGroup = securityCard->addGroup(false);
    m_securityGroup->addRow(new SettingsRow(QStringLiteral("photo.badge.exclamationmark.fill"), SystemColor::orange,
        QStringLiteral("Reject Photos and Screens"), {},
        boolSwitch(
            this, [&settings] { return settings.spoofDetection(); },
            [&settings](bool on) { settings.setSpoofDetection(on); })));
    m_depthRow = new SettingsRow(QStringLiteral("cube.transparent.fill"), SystemColor::blue,
        QStringLiteral("Require a 3D Face to Unlock"),
        QStringLiteral("Unlocks only after the camera has seen your head turn in a way no flat picture can. No single "
                       "photo measured as solid in our tests; photos of several poses held in turn, or a video "
                       "of you on a screen, can. Turn your head a little while you look at the camera."),
        boolSwitch(
            this, [&settings] { return settings.requireDepth(); },
            [&settings](bool on) { settings.setRequireDepth(on); }));
    m_securityGroup->addRow(m_depthRow);
    m_pauseValue = value(kSecondsWidthPt);
    m_pauseRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Pause the Camera For"), {},
        secondsControl(
            5, 120, 5, m_pauseValue, [&settings] { return settings.spoofLockSeconds(); },
            [&settings](double seconds) { settings.setSpoofLockSeconds(seconds); }, this));
    m_securityGroup->addRow(m_pauseRow);
    m_stopValue = value(kSecondsWidthPt);
    m_stopRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Stop Looking After"), {},
        secondsControl(
            10, 180, 10, m_stopValue, [&settings] { return settings.noMatchTimeout(); },
            [&settings](double seconds) { settings.setNoMatchTimeout(seconds); }, this));
    m_securityGroup->addRow(m_stopRow);

    // 6. Recognition.
    auto *recognitionCard = new SettingsCard(QStringLiteral("Recognition"), {},
        QStringLiteral("Lower is stricter. Check yourself a few times and set the value just above your usual "
                       "reading. The same value decides whom the walk-away lock recognises and whose face unlocks; "
                       "face unlock also needs your face's look to match, and with Reject Photos and Screens on, a "
                       "blink and a face that is not flat."));
    m_strictnessValue = value(kStrictnessWidthPt);
    recognitionCard->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Strictness"), {},
        sideBySide(
            {slider(
                 0.02, 0.09, kStrictnessStep, kSliderWidthPt, [&settings] { return settings.presenceThreshold(); },
                 [&settings](double threshold) { settings.setPresenceThreshold(threshold); }, this),
                m_strictnessValue},
            kValueGapPt)));
    m_status = note();
    recognitionCard->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Right Now"), {}, m_status));
    m_spinner = new Spinner(Skin::secondaryLabel());
    m_spinner->setFixedSize(14, 14);
    QSizePolicy keepsRoom = m_spinner->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_spinner->setSizePolicy(keepsRoom);
    m_check = quietButton(QStringLiteral("Check Now"), Skin::label());
    connect(m_check, &QAbstractButton::clicked, this, &PresencePane::runTest);
    recognitionCard->addRow(new SettingsRow(
        QString(), Skin::accent(), QStringLiteral("Check Yourself"), {}, sideBySide({m_spinner, m_check}, 8)));
    m_result = note();
    m_resultRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Result"), {}, m_result);
    recognitionCard->addRow(m_resultRow);
    m_liveness = note();
    m_livenessRow = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Liveness"), {}, m_liveness);
    recognitionCard->addRow(m_livenessRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *column = PaneBuilding::column({m_cameraCard, lockingCard, m_faceUnlock, securityCard, recognitionCard});
    m_column = qobject_cast<QVBoxLayout *>(column->layout());
    layout->addWidget(column);
    buildFaceCard();

    FaceVault &vault = FaceVault::shared();
    connect(&vault, &FaceVault::enrollmentChanged, this, [this] {
        buildFaceCard();
        update();
    });
    connect(&PresenceMonitor::shared(), &PresenceMonitor::stateChanged, this, &PresencePane::update);
    connect(&PresenceMonitor::shared(), &PresenceMonitor::noFramesChanged, this, &PresencePane::update);
    connect(&FaceRecogniser::shared(), &FaceRecogniser::accessChanged, this, &PresencePane::update);
    connect(&PermissionCenter::shared(), &PermissionCenter::statusesChanged, this, &PresencePane::update);
    onSettingsChange(this, [this] { update(); });
}

QString PresencePane::statusText(PresenceMonitor::State state, bool presenceLock)
{
    switch (state) {
    case PresenceMonitor::State::idle:
        return presenceLock ? QStringLiteral("Waiting for you to go idle") : QStringLiteral("Off");
    case PresenceMonitor::State::watching:
        return QStringLiteral("Looking…");
    case PresenceMonitor::State::recognised:
        return QStringLiteral("Recognised you");
    case PresenceMonitor::State::stranger:
        return QStringLiteral("Someone else");
    case PresenceMonitor::State::away:
        return QStringLiteral("Nobody there");
    case PresenceMonitor::State::spoofed:
        return QStringLiteral("Camera paused after a photo");
    case PresenceMonitor::State::givenUp:
        return QStringLiteral("Paused until you move the mouse");
    }
    return {};
}

QString PresencePane::statusText() const
{
    return statusText(PresenceMonitor::shared().state(), Settings::shared().presenceLock());
}

void PresencePane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asking is reading the camera's permission again; still pictures read nothing.
    if (!event->spontaneous() && !RenderMode::isActive)
        (void)FaceRecogniser::shared().requestAccess();
}

void PresencePane::buildFaceCard()
{
    const FaceVault &vault = FaceVault::shared();
    const bool enrolled = !vault.signatures().empty();
    // Not enrolled reads the same every time; an enrolment may have changed in any detail.
    if (m_faceCard && !enrolled && !m_enrolledShown)
        return;
    m_enrolledShown = enrolled;

    auto *card = new SettingsCard(QStringLiteral("Your Face"), {}, kFaceFooter);
    const auto enrolButton = [this](StyledButton *button) {
        connect(button, &QAbstractButton::clicked, this, &PresencePane::showEnrollment);
        return button;
    };

    if (!enrolled) {
        card->addRow(new SettingsRow(QStringLiteral("faceid"), SystemColor::green, QStringLiteral("Your Face"),
            QStringLiteral("Not set up yet."),
            enrolButton(filledButton(QStringLiteral("Set Up Face…"), Skin::accent()))));
    } else {
        const size_t embeddings = vault.embeddings().size();
        const bool both = embeddings > 1;
        card->addRow(new SettingsRow(QStringLiteral("faceid"), SystemColor::green, QStringLiteral("Your Face"), {},
            new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                both ? QStringLiteral("Enrolled: shape and appearance") : QStringLiteral("Enrolled: shape only"),
                both ? Skin::positive() : SystemColor::orange)));
        const std::optional<FaceVault::Enrollment> &enrollment = vault.enrollment();
        if (enrollment && enrollment->appearanceSpread) {
            auto *calibration = new RowValue(QString::asprintf("spread %.3f → threshold %.3f",
                *enrollment->appearanceSpread, FaceMatcher::lookThreshold(enrollment->appearanceThreshold)));
            calibration->setFont(Typeface::digits(kNotePointSize));
            calibration->setColor(Skin::secondaryLabel());
            card->addRow(new SettingsRow(
                QString(), Skin::accent(), QStringLiteral("Calibrated from Your Poses"), {}, calibration));
        }
        if (embeddings < 2 || vault.hasOutdatedAppearance()) {
            card->addRow(
                new SettingsRawRow(new InfoCallout(vault.hasOutdatedAppearance() ? kOutdatedNotice : kLegacyNotice,
                    QStringLiteral("exclamationmark.circle.fill"), SystemColor::orange)));
        }
        card->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Measure Again"), {},
            enrolButton(quietButton(QStringLiteral("Set Up Again"), Skin::label()))));
        StyledButton *forget = quietButton(QStringLiteral("Delete Face Data…"), Skin::destructive());
        connect(forget, &QAbstractButton::clicked, this, &PresencePane::askToForget);
        card->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Stored Measurements"), {}, forget));
    }

    // In place of the old card: second in the column, after the camera card.
    const int at = m_faceCard ? m_column->indexOf(m_faceCard) : m_column->indexOf(m_cameraCard) + 1;
    if (m_faceCard) {
        m_column->removeWidget(m_faceCard);
        m_faceCard->hide();
        m_faceCard->deleteLater();
    }
    m_column->insertWidget(at, card);
    card->show();
    m_faceCard = card;
}

void PresencePane::showEnrollment()
{
    if (m_enrollmentSheet || !m_presentEnrollment)
        return;
    m_enrollmentSheet = m_presentEnrollment(this);
}

void PresencePane::askToForget()
{
    if (m_forgetQuestion)
        return;
    auto *question = new ResetConfirmation(
        QString::fromLatin1(kForgetTitle), QString::fromLatin1(kForgetMessage), QStringLiteral("Delete"), this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::accepted, this, &PresencePane::forget);
    m_forgetQuestion = question;
    question->open();
}

void PresencePane::forget()
{
    FaceVault::shared().forget();
    // The walk-away lock never runs without an enrolment.
    Settings::shared().setPresenceLock(false);
}

void PresencePane::runTest()
{
    if (m_testing)
        return;
    m_testing = true;
    m_livenessNote.clear();
    m_livenessIsSpoof = false;
    // The monitor stands idle while the test holds the camera.
    PresenceMonitor::shared().setPreviewing(true);
    update();
    const QPointer<PresencePane> self(this);
    m_read(kTestSeconds, [self](const FaceCheck::Readings &readings) {
        if (!self) {
            PresenceMonitor::shared().setPreviewing(false);
            return;
        }
        self->finishTest(readings);
    });
}

void PresencePane::finishTest(const FaceCheck::Readings &readings)
{
    if (FaceCheck::withSignature(readings) == 0) {
        m_matchNote = QStringLiteral("No face in view");
        m_matched = false;
        m_livenessNote.clear();
    } else {
        const FaceCheck::SelfCheck check = FaceCheck::selfCheck(readings);
        m_matched = check.match.matches;
        m_matchNote
            = (m_matched ? QStringLiteral("That's you: ") : QStringLiteral("Not recognised: ")) + check.match.summary();
        m_livenessIsSpoof = check.liveness.call.kind == FaceLiveness::Call::Kind::spoof;
        m_livenessNote = livenessLine(check.liveness);
    }
    PresenceMonitor::shared().setPreviewing(false);
    m_testing = false;
    update();
}

void PresencePane::update()
{
    const Settings &settings = Settings::shared();
    const bool enrolled = !FaceVault::shared().signatures().empty();
    const bool lockOn = settings.presenceLock();

    m_cameraCard->setVisible(PermissionCenter::checkNow(Permission::Camera).kind == PermissionStatus::Kind::Denied);

    m_lockRow->setEnabled(enrolled);
    m_lockingGroup->setEnabled(lockOn && enrolled);
    m_idleValue->setText(wholeSeconds(settings.presenceIdleSeconds()));

    m_securityGroup->setEnabled(lockOn);
    m_depthRow->setEnabled(lockOn && settings.spoofDetection());
    m_pauseRow->setEnabled(lockOn && settings.spoofDetection());
    m_pauseValue->setText(wholeSeconds(settings.spoofLockSeconds()));
    m_stopValue->setText(wholeSeconds(settings.noMatchTimeout()));

    m_strictnessValue->setText(QString::asprintf("%.3f", settings.presenceThreshold()));
    const PresenceMonitor::State state = PresenceMonitor::shared().state();
    const bool blind = lockOn && PresenceMonitor::shared().noFrames();
    m_status->setText(blind ? QString::fromLatin1(kNoFramesNote) : statusText(state, lockOn));
    m_status->setColor(
        blind || state == PresenceMonitor::State::spoofed ? SystemColor::orange : Skin::secondaryLabel());

    m_spinner->setVisible(m_testing);
    m_check->setEnabled(!m_testing && enrolled);
    m_result->setText(m_matchNote);
    m_result->setColor(m_matched ? Skin::positive() : SystemColor::orange);
    m_resultRow->setVisible(!m_matchNote.isEmpty());
    m_liveness->setText(m_livenessNote);
    m_liveness->setColor(m_livenessIsSpoof ? SystemColor::orange : Skin::secondaryLabel());
    m_livenessRow->setVisible(!m_livenessNote.isEmpty());
}
