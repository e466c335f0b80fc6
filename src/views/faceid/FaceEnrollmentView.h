// The guided enrolment screen: a heading, the live camera picture in a circle inside the
// progress ring with a dot per pose, a bubble that nudges the head the way to go, the
// instruction and status lines, and one button. It holds the face camera while it is shown
// and feeds each new reading to the enrolment (FaceEnrollment), which it draws.
#pragma once

#include "model/FaceEnrollment.h"
#include "views/kit/Animator.h"

#include <QWidget>

class CameraPreview;
class FaceRecogniser;
class FadingLine;
class KitLabel;
class ProgressRing;
class QDialog;
class SlotPhaseEffect;
class Spinner;
class StyledButton;

class FaceEnrollmentView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 420;
    static constexpr int kPaddingPt = 28;
    static constexpr int kSpacingPt = 20;
    static constexpr int kCirclePt = 210; // the camera disc
    static constexpr int kRingPt = 252;

    // What the camera disc shows.
    enum class Disc { denied, starting, live };

    // sRGB (0.3, 0.85, 0.42): the ring, the captured dots and the finished check mark.
    static const QColor &green();

    explicit FaceEnrollmentView(FaceRecogniser &camera, FaceVault &vault = FaceVault::shared(), QWidget *parent = nullptr);
    ~FaceEnrollmentView() override;

    // A window-modal sheet over `parent` around a new screen, closed by its button; it
    // deletes itself once closed.
    static QDialog *present(QWidget *parent);

    FaceEnrollment &enrollment() { return m_enrollment; }
    Disc disc() const;
    QString instructionText() const;
    QString statusText() const;
    // "Cancel" while capturing, "Done" once finished.
    StyledButton *button() const;
    StyledButton *settingsButton() const { return m_settingsButton; }
    // The system's answer when the camera's settings page does not exist; empty otherwise.
    QString settingsAnswer() const;
    const ProgressRing &ring() const { return *m_ring; }
    // The bubble's step (none once finished) and how far it is swung.
    std::optional<FaceEnrollment::Step> bubbleStep() const;
    double nudgePhase() const;

Q_SIGNALS:
    // "Cancel" or "Done" (or Return once finished) was pressed.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildCluster();
    void onLiveChanged();
    void updateView();
    void finish();
    void dropEntrance();

    FaceRecogniser &m_camera;
    FaceEnrollment m_enrollment;
    bool m_holdsCamera = false;
    bool m_appeared = false;
    // The newest reading's time; a change, to or from none, feeds the enrolment.
    std::optional<QDateTime> m_lastReading;

    QWidget *m_cluster;
    SlotPhaseEffect *m_entrance = nullptr;
    Animator m_appear;
    CameraPreview *m_preview;
    Spinner *m_spinner;
    QWidget *m_denied;
    StyledButton *m_settingsButton;
    KitLabel *m_settingsAnswer;
    ProgressRing *m_ring;
    class Centre;
    Centre *m_centre;
    FadingLine *m_instruction;
    KitLabel *m_explanation;
    FadingLine *m_status;
    StyledButton *m_cancel;
    StyledButton *m_done;
};
