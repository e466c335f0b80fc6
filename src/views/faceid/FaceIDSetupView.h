// The one screen that takes a user from nothing to working face unlock: the four
// requirements as rows with their actions, one request for both permissions, a warning that
// a camera is weaker than typing the password, and the switch that turns face unlock on.
// The settings window presents it in a window-modal dialog (present()).
#pragma once

#include "model/FaceIDChecklist.h"
#include "views/kit/PasswordSheet.h"

#include <QWidget>
#include <functional>
#include <optional>

class FaceIDStepRow;
class KitLabel;
class PasswordSheet;
class QDialog;
class StyledButton;

class FaceIDSetupView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 460;
    static constexpr int kPreviewHeightPt = 640; // the render harness's pictures

    static constexpr auto kRejectedMessage = PasswordSheet::kRejectedMessage;

    // Asks for camera access and calls `done` once answered (later, on the main thread).
    using AccessRequest = std::function<void(std::function<void()> done)>;
    // Opens the enrolment as a sheet over `parent`; the sheet deletes itself when closed.
    using EnrollmentPresenter = std::function<QDialog *(QWidget *parent)>;

    // With a preview the screen shows exactly that checklist and reads nothing from the system.
    explicit FaceIDSetupView(std::optional<FaceIDChecklist> preview = std::nullopt, QWidget *parent = nullptr);

    // The window-modal dialog around a new screen, closed by its buttons; deletes itself.
    static QDialog *present(QWidget *parent);

    // What the rows and footer show now.
    FaceIDChecklist shownChecklist() const;
    FaceIDChecklist::SystemGrants grants() const { return m_grants; }
    bool isRequesting() const { return m_requesting; }

    // Re-reads the two system permissions (never asks); nothing with a preview.
    void refresh();
    void act(FaceIDStep step);
    // Asks for both permissions, camera first, each only while still to do.
    void requestGrants();

    void setCameraAccessRequest(AccessRequest request) { m_requestCamera = std::move(request); }
    void setEnrollmentPresenter(EnrollmentPresenter presenter) { m_presentEnrollment = std::move(presenter); }

    FaceIDStepRow *row(FaceIDStep step) const;
    QString summaryText() const;
    StyledButton *closeButton() const { return m_close; }
    // nullptr when the footer offers none.
    StyledButton *primaryButton() const;
    PasswordSheet *passwordSheet() const { return m_passwordSheet; }
    QDialog *enrollmentSheet() const { return m_enrollmentSheet; }

Q_SIGNALS:
    // "Done", "Not Now" or "Turn On Face Unlock" was pressed.
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateState();
    void setGrants(const FaceIDChecklist::SystemGrants &grants);
    void setRequesting(bool requesting);
    void requestCamera(std::function<void()> then);
    void askForAccessibility();
    void showPasswordSheet();
    void submitPassword(const QString &password);
    void showEnrollment();

    std::optional<FaceIDChecklist> m_preview;
    FaceIDChecklist::SystemGrants m_grants;
    bool m_requesting = false;
    bool m_shownOnce = false;
    AccessRequest m_requestCamera;
    EnrollmentPresenter m_presentEnrollment;
    QList<FaceIDStepRow *> m_rows;
    KitLabel *m_summary;
    StyledButton *m_close;
    StyledButton *m_turnOn;
    StyledButton *m_allow;
    PasswordSheet *m_passwordSheet = nullptr;
    QDialog *m_enrollmentSheet = nullptr;
};
