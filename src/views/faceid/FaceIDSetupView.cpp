/*
 * Lists the steps of setting up face unlock with their status, and offers the button that fits how
 * far the user has come. Everything shown comes from shownChecklist(), which joins the last
 * permissions read (m_grants) with the live state of both vaults, and updateState() copies it to
 * the rows and footer. Row presses go through act(), the footer's request through requestGrants().
 * Both lead back to refresh(), which reads the permissions again and redraws. A preview checklist
 * replaces all of this with fixed values.
 */
#include "views/faceid/FaceIDSetupView.h"

#include "core/RenderMode.h"
#include "core/Scheduler.h"
#include "core/SystemColours.h"
#include "services/FaceRecogniser.h"
#include "services/FaceVault.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/faceid/FaceEnrollmentView.h"
#include "views/faceid/FaceIDStepRow.h"
#include "views/faceid/SetupSheet.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PasswordSheet.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kPaddingPt = 28;
constexpr int kSpacingPt = 18;
constexpr qreal kCardRadius = 10;

// The rows on one card, a hairline between each two.
class ChecklistCard final : public QWidget
{
public:
    ChecklistCard()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(1); // the divider's line
    }

    void add(QWidget *row) { m_layout->addWidget(row); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect());
        painter.fillPath(ContinuousShape::roundedRect(card, kCardRadius), Skin::card());
        // Each divider fills the one-pixel gap above its row, so none is drawn above the first. If
        // the first row covers y 0 to 49, the second begins at 51 and the line lies at 50.
        for (int i = 1; i < m_layout->count(); ++i) {
            const QRect above = m_layout->itemAt(i)->geometry();
            painter.fillRect(QRectF(0, above.top() - 1, width(), 1), Skin::divider());
        }
        painter.setPen(QPen(Skin::border(), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen straddles its path; half a pixel inwards it stays whole inside the
        // widget, and the radius shrinks by the same half to follow the card's corner.
        painter.drawPath(ContinuousShape::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5));
    }

private:
    QVBoxLayout *m_layout;
};

// `done` never runs inside the call itself, so the caller finishes its own work first. The result
// is dropped because the callers' refresh() reads the permission anyway.
void askAfterATurn(std::function<void()> done)
{
    // No camera question exists on this system: the answer is the check read again, a turn later.
    Scheduler::shared().schedule(0, [done = std::move(done)] {
        (void)FaceRecogniser::shared().requestAccess();
        done();
    });
}

} // namespace

FaceIDSetupView::FaceIDSetupView(std::optional<FaceIDChecklist> preview, QWidget *parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_requestCamera(askAfterATurn)
    , m_presentEnrollment(FaceEnrollmentView::present)
    , m_summary(new KitLabel(QString(), Typeface::text(12), Skin::tertiaryLabel()))
    , m_close(new StyledButton(
          ButtonLabel::ofText(QStringLiteral("Not Now")), std::make_unique<QuietButtonStyle>(Skin::label())))
    , m_turnOn(new StyledButton(ButtonLabel::ofText(QStringLiteral("Turn On Face Unlock")),
          std::make_unique<FilledButtonStyle>(Skin::accent())))
    , m_allow(new StyledButton(ButtonLabel::ofText(QStringLiteral("Allow Permissions")),
          std::make_unique<FilledButtonStyle>(Skin::accent())))
{
    setFixedWidth(kWidthPt);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingPt, kPaddingPt, kPaddingPt, kPaddingPt);
    layout->setSpacing(kSpacingPt);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new SymbolView(QStringLiteral("faceid"), 30, Skin::positive()), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        new KitLabel(QStringLiteral("Set Up Face Unlock"), Typeface::text(17, QFont::DemiBold), Skin::label()));
    titles->addWidget(new KitLabel(QStringLiteral("Four things, once. Your face and password stay encrypted on this "
                                                  "computer and are never sent anywhere."),
        Typeface::text(12.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto *card = new ChecklistCard;
    for (const FaceIDStep step : FaceIDChecklist::kSteps) {
        // The step is captured by value, so each row reports its own.
        auto *row = new FaceIDStepRow(step, [this, step] { act(step); });
        m_rows << row;
        card->add(row);
    }
    layout->addWidget(card);

    layout->addWidget(new InfoCallout(QStringLiteral("A camera is easier to fool than a fingerprint reader, and a "
                                                     "convincing photo or video may pass, so this is less secure "
                                                     "than typing your password yourself."),
        QStringLiteral("exclamationmark.shield.fill"), QColor(SystemColour::orange)));

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(m_summary);
    footer->addStretch(1);
    footer->addWidget(m_close);
    footer->addWidget(m_turnOn);
    footer->addWidget(m_allow);
    // The buttons get this view as their parent only here. updateState() must come later, since
    // showing a button without a parent would open it as a window of its own.
    layout->addLayout(footer);
    layout->addStretch(1);

    connect(m_close, &QAbstractButton::clicked, this, &FaceIDSetupView::dismissRequested);
    connect(m_turnOn, &QAbstractButton::clicked, this, [this] {
        // No check for completeness is needed here: updateState() shows this button only when the
        // checklist is complete.
        Settings::shared().setFaceUnlockEnabled(true);
        Q_EMIT dismissRequested();
    });
    connect(m_allow, &QAbstractButton::clicked, this, &FaceIDSetupView::requestGrants);

    // A new enrolment or password redraws the rows at once.
    connect(&FaceVault::shared(), &FaceVault::enrollmentChanged, this, &FaceIDSetupView::updateState);
    connect(&PasswordVault::shared(), &PasswordVault::hasPasswordChanged, this, &FaceIDSetupView::updateState);
    // A permission granted in the settings program shows as soon as the user comes back.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
    updateState();
}

QDialog *FaceIDSetupView::present(QWidget *parent)
{
    auto *view = new FaceIDSetupView;
    QDialog *dialog = SetupSheet::present(parent, view);
    // Both "Not Now" or "Done" and turning face unlock on end in dismissRequested, so this one
    // connection closes the sheet for each.
    connect(view, &FaceIDSetupView::dismissRequested, dialog, &QDialog::accept);
    return dialog;
}

FaceIDChecklist FaceIDSetupView::shownChecklist() const
{
    if (m_preview)
        return *m_preview;
    // Built afresh on every call: the vaults are asked now, while the permissions are as old as
    // the last refresh().
    return FaceIDChecklist::make(m_grants, FaceVault::shared(), PasswordVault::shared());
}

void FaceIDSetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Later showings don't read the permissions again; the application becoming active and the
    // user's own actions do that.
    m_shownOnce = true;
    // Still pictures show the grants as not read yet.
    if (!RenderMode::isActive)
        refresh();
}

void FaceIDSetupView::refresh()
{
    if (m_preview)
        return;
    setGrants(FaceIDChecklist::SystemGrants::read());
}

void FaceIDSetupView::setGrants(const FaceIDChecklist::SystemGrants &grants)
{
    m_grants = grants;
    updateState();
}

void FaceIDSetupView::setRequesting(bool requesting)
{
    m_requesting = requesting;
    updateState();
}

// Runs `then` only if this view still exists when the answer comes, so callers may capture a plain
// `this` in it.
void FaceIDSetupView::requestCamera(std::function<void()> then)
{
    const QPointer<FaceIDSetupView> self(this);
    m_requestCamera([self, then = std::move(then)] {
        if (self)
            then();
    });
}

void FaceIDSetupView::askForAccessibility()
{
    // Linux has no trust prompt: asking is reading the check again.
    refresh();
}

// Carries out a press on one row. A blocked camera can only be changed in the settings, so its
// page is opened; otherwise the permission is asked for and read again. Accessibility opens its
// settings in either case. If a page can't be opened, the system's message becomes the row's note,
// and a successful opening clears an earlier one.
void FaceIDSetupView::act(FaceIDStep step)
{
    // Each decision reads the rows as they are shown at the press.
    const FaceIDChecklist shown = shownChecklist();
    FaceIDStepRow *pressed = row(step);
    switch (step) {
    case FaceIDStep::camera:
        if (shown.camera == FaceIDStepStatus::blocked) {
            const SettingsPageAnswer answer = PermissionCenter::openSettingsPage(Permission::Camera);
            pressed->setNote(answer.opened ? QString() : answer.message);
        } else {
            requestCamera([this] { refresh(); });
        }
        break;
    case FaceIDStep::accessibility: {
        if (shown.accessibility != FaceIDStepStatus::blocked)
            askForAccessibility();
        const SettingsPageAnswer answer = AccessibilityAuth::openSettings();
        pressed->setNote(answer.opened ? QString() : answer.message);
        break;
    }
    case FaceIDStep::face:
        showEnrollment();
        break;
    case FaceIDStep::password:
        showPasswordSheet();
        break;
    }
}

// Asks for the pending permissions one after the other, camera first, and skips those granted or
// blocked. m_requesting stays set until the last step, which keeps a second run from starting
// meanwhile. With the camera not pending, all of it happens within this call, so "Asking…" is
// never painted.
void FaceIDSetupView::requestGrants()
{
    if (m_requesting)
        return;
    setRequesting(true);
    const auto thenAccessibility = [this] {
        if (shownChecklist().accessibility == FaceIDStepStatus::pending)
            askForAccessibility();
        setRequesting(false);
    };
    if (shownChecklist().camera == FaceIDStepStatus::pending) {
        requestCamera([this, thenAccessibility] {
            // Must come first: the accessibility check that follows then sees the state after the
            // wait, not the one from before the request.
            refresh();
            thenAccessibility();
        });
    } else {
        thenAccessibility();
    }
}

void FaceIDSetupView::showEnrollment()
{
    // One sheet at a time. The presenter may be unset or return null, and then nothing opens and
    // nothing is kept.
    if (m_enrollmentSheet || !m_presentEnrollment)
        return;
    m_enrollmentSheet = m_presentEnrollment(this);
    if (!m_enrollmentSheet)
        return;
    // However the sheet ends, the pointer is cleared so that the next press can open a new one;
    // the enrolment's dialog deletes itself once closed.
    connect(m_enrollmentSheet, &QDialog::finished, this, [this] {
        m_enrollmentSheet = nullptr;
        refresh();
    });
}

void FaceIDSetupView::showPasswordSheet()
{
    // Created on the first press as a child of this view and then reused, which is why the state
    // of the last opening has to be wiped below.
    if (!m_passwordSheet) {
        m_passwordSheet = new PasswordSheet([this](const QString &password) { submitPassword(password); }, this);
    }
    // Every opening starts with an empty field and no message.
    m_passwordSheet->clear();
    m_passwordSheet->setChecking(false);
    m_passwordSheet->open();
}

// Called by the password sheet, so m_passwordSheet must exist. The answer may arrive after the
// sheet or this view is gone, hence the two guarded pointers. The checking state is set before
// store(), so that even an immediate answer comes after it.
void FaceIDSetupView::submitPassword(const QString &password)
{
    const QPointer<PasswordSheet> sheet(m_passwordSheet);
    const QPointer<FaceIDSetupView> self(this);
    sheet->setChecking(true);
    PasswordVault::shared().store(password, [self, sheet](const PasswordVault::ValidationResult &result) {
        if (!self || !sheet)
            return;
        // The sheet judges the result; only when it returns true are the permissions read and the
        // rows redrawn from here.
        if (sheet->answer(result))
            self->refresh();
    });
}

// Null when no row has the step; the presses that reach act() come from rows, so theirs is found.
FaceIDStepRow *FaceIDSetupView::row(FaceIDStep step) const
{
    for (FaceIDStepRow *row : m_rows) {
        if (row->step() == step)
            return row;
    }
    return nullptr;
}

QString FaceIDSetupView::summaryText() const
{
    return m_summary->text();
}

StyledButton *FaceIDSetupView::primaryButton() const
{
    // isHidden() tells what updateState() decided even before the window is on screen, when
    // isVisible() would still be false. The answer is null if neither button is offered, as when
    // the checklist is incomplete but nothing is left to ask for.
    if (!m_turnOn->isHidden())
        return m_turnOn;
    return m_allow->isHidden() ? nullptr : m_allow;
}

void FaceIDSetupView::updateState()
{
    const FaceIDChecklist shown = shownChecklist();
    for (FaceIDStepRow *row : m_rows) {
        // Only these two steps wait for a system permission, so the face and password rows never
        // show as busy.
        const bool asks = row->step() == FaceIDStep::camera || row->step() == FaceIDStep::accessibility;
        row->setState(shown.status(row->step()), asks && m_requesting);
    }
    const bool complete = shown.isComplete();
    m_summary->setText(shown.summary());
    m_summary->setColor(complete ? Skin::positive() : Skin::tertiaryLabel());
    m_summary->adjustSize();
    m_close->setLabel(ButtonLabel::ofText(complete ? QStringLiteral("Done") : QStringLiteral("Not Now")));
    // At most one of the two is visible. A complete checklist offers "Turn On Face Unlock" beside
    // "Done"; an incomplete one offers "Allow Permissions" beside "Not Now" while a permission is
    // pending, and otherwise "Not Now" alone.
    m_turnOn->setVisible(complete);
    m_allow->setVisible(!complete && shown.hasPendingGrant());
    m_allow->setLabel(ButtonLabel::ofText(
        m_requesting ? QStringLiteral("Asking\u2026") : QStringLiteral("Allow Permissions")));
    // Blocks clicks during a request; requestGrants() checks m_requesting itself for calls that
    // don't come from the button.
    m_allow->setEnabled(!m_requesting);
}

void FaceIDSetupView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Skin::ground());
}
