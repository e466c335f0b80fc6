// The Face & Lock page: enrolling and deleting the face, the walk-away lock and its anti-photo
// checks, face unlock (FaceUnlockSection) and a live "Check Yourself" test. It keeps no data
// of its own: the options live in Settings, the face in FaceVault.
#pragma once

#include "services/FaceCheck.h"
#include "services/PresenceMonitor.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class FaceUnlockSection;
class KitLabel;
class PermissionLine;
class PillSwitch;
class QComboBox;
class QSlider;
class QVBoxLayout;
class RowValue;
class SettingsCard;
class SettingsCardGroup;
class SettingsRow;
class Spinner;
class StyledButton;

class PresencePane : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kTestSeconds = 2.5;

    static constexpr auto kForgetTitle = "Delete your face data?";
    static constexpr auto kForgetMessage
        = "The stored measurements are deleted, and Quillbeam stops locking when you walk away.";

    // Reads `seconds` of the face camera, asking for access when needed; `done` runs later on
    // the main thread with the readings (none without a camera).
    using CameraRead = std::function<void(double seconds, FaceCheck::Done done)>;
    // Opens the enrolment as a sheet over `parent`; the sheet deletes itself when closed.
    using EnrollmentPresenter = std::function<QDialog *(QWidget *parent)>;

    explicit PresencePane(QWidget *parent = nullptr);

    // The "Right Now" text for a monitor state.
    static QString statusText(PresenceMonitor::State state, bool presenceLock);
    QString statusText() const;

    // "Check Now": one live recognition and liveness test; the result arrives later.
    void runTest();
    // "Set Up Face…" and "Set Up Again".
    void showEnrollment();
    // "Delete Face Data…": asks first.
    void askToForget();
    // The question's "Delete".
    void forget();

    void setCameraRead(CameraRead read) { m_read = std::move(read); }
    void setEnrollmentPresenter(EnrollmentPresenter presenter) { m_presentEnrollment = std::move(presenter); }

    bool isTesting() const { return m_testing; }
    QString matchNote() const { return m_matchNote; }
    bool matched() const { return m_matched; }
    QString livenessNote() const { return m_livenessNote; }
    bool livenessIsSpoof() const { return m_livenessIsSpoof; }

    SettingsCard *cameraCard() const { return m_cameraCard; }
    SettingsCard *faceCard() const { return m_faceCard; }
    FaceUnlockSection *faceUnlock() const { return m_faceUnlock; }
    SettingsCardGroup *lockingGroup() const { return m_lockingGroup; }
    SettingsCardGroup *securityGroup() const { return m_securityGroup; }
    SettingsRow *lockRow() const { return m_lockRow; }
    SettingsRow *depthRow() const { return m_depthRow; }
    SettingsRow *pauseRow() const { return m_pauseRow; }
    SettingsRow *stopRow() const { return m_stopRow; }
    SettingsRow *resultRow() const { return m_resultRow; }
    SettingsRow *livenessRow() const { return m_livenessRow; }
    PillSwitch *lockSwitch() const { return m_lockSwitch; }
    QComboBox *missesPicker() const { return m_misses; }
    RowValue *idleValue() const { return m_idleValue; }
    RowValue *strictnessValue() const { return m_strictnessValue; }
    KitLabel *statusLabel() const { return m_status; }
    StyledButton *checkButton() const { return m_check; }
    Spinner *spinner() const { return m_spinner; }
    PermissionLine *cameraLine() const { return m_cameraLine; }
    QDialog *forgetQuestion() const { return m_forgetQuestion; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildFaceCard();
    void finishTest(const FaceCheck::Readings &readings);
    void update();

    CameraRead m_read;
    EnrollmentPresenter m_presentEnrollment;
    QString m_matchNote;
    bool m_matched = false;
    bool m_testing = false;
    QString m_livenessNote;
    bool m_livenessIsSpoof = false;
    bool m_enrolledShown = false;

    QVBoxLayout *m_column;
    SettingsCard *m_cameraCard;
    PermissionLine *m_cameraLine;
    SettingsCard *m_faceCard = nullptr;
    FaceUnlockSection *m_faceUnlock;
    SettingsCardGroup *m_lockingGroup;
    SettingsCardGroup *m_securityGroup;
    SettingsRow *m_lockRow;
    SettingsRow *m_depthRow;
    SettingsRow *m_pauseRow;
    SettingsRow *m_stopRow;
    SettingsRow *m_resultRow;
    SettingsRow *m_livenessRow;
    PillSwitch *m_lockSwitch;
    QComboBox *m_misses;
    RowValue *m_idleValue;
    RowValue *m_pauseValue;
    RowValue *m_stopValue;
    RowValue *m_strictnessValue;
    KitLabel *m_status;
    KitLabel *m_result;
    KitLabel *m_liveness;
    StyledButton *m_check;
    Spinner *m_spinner;
    QPointer<QDialog> m_enrollmentSheet;
    QPointer<QDialog> m_forgetQuestion;
};
