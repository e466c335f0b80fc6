// The first-run tour's state: which step shows, whether the tour owns the notch now, and
// whether only the permissions checklist was asked for. The step is stored as a number in
// the settings so an interrupted tour resumes where it stopped.
#pragma once

#include "core/SharedInstance.h"
#include "core/Spring.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class NotchViewModel;
// Declared, not included: services/Permission.h brings the settings-page enum, which clashes
// with the settings kit's SettingsPage class in the views' generated code.
enum class Permission;

class OnboardingFlow : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingFlow)

public:
    static constexpr int kBeginRetries = 3;
    static constexpr qint64 kRetryDelayMs = 400;
    // The hello peek holds every step of the tour; it has no dismissal of its own.
    static constexpr double kTourPeekSeconds = 3600;
    // Step changes by the user's buttons animate with this spring.
    static constexpr Spring kStepSpring {0.3, 0.86};
    // After the tour ends: the step returns to hello, then the Nook opens.
    static constexpr qint64 kFinishResetMs = 500;
    static constexpr qint64 kFinishOpenNookMs = 200;

    // The animated demonstration a lesson page plays.
    enum class LessonDemo { open, swipe, drop };

    struct Lesson
    {
        QUuid id;
        LessonDemo demo;
        QString title;
        QString detail;
    };

    // The lesson pages in order; every count of lessons is taken from this list.
    static const QList<Lesson> &lessons();

    struct Step
    {
        enum class Kind { hello, tutorial, widgets, permissions, done };
        Kind kind = Kind::hello;
        int lesson = 0; // tutorial only, 0-based

        static Step of(Kind kind) { return Step {kind, 0}; }
        static Step tutorial(int lesson) { return Step {Kind::tutorial, lesson}; }

        // The stored code: hello 0, lessons 1…N, then widgets, permissions, done.
        int stored() const;
        // The inverse, clamped: below 1 hello, above the last code done.
        static Step fromStored(qint64 code);

        bool operator==(const Step &other) const
        {
            return kind == other.kind && (kind != Kind::tutorial || lesson == other.lesson);
        }
    };

    static OnboardingFlow &shared() { return SharedInstance<OnboardingFlow>::get(); }
    static void resetSharedForTesting() { SharedInstance<OnboardingFlow>::resetForTesting(); }

    const Step &step() const { return m_step; }
    // Every step change is stored in the settings at once.
    void setStep(const Step &step);
    // True while the tour owns the notch; the notch sets it false to suspend the tour.
    bool isRunning() const { return m_isRunning; }
    // Whether this build has the tour's views; without them the tour never takes the notch,
    // so a first run does not leave an empty peek on screen.
    bool areViewsAvailable() const { return m_viewsAvailable; }
    void setViewsAvailable(bool available) { m_viewsAvailable = available; }
    void setRunning(bool running);
    bool isStandaloneChecklist() const { return m_isStandaloneChecklist; }
    void setStandaloneChecklist(bool standalone);

    // Begins at the stored step, not standalone.
    void begin(NotchViewModel &viewModel);
    // Begins at `step` on that panel; an opened panel is closed first and the start retried
    // 400 ms later, at most `retriesLeft` times.
    void begin(NotchViewModel &viewModel, const Step &step, bool standalone, int retriesLeft);
    // Continues an unfinished first run when the user opens the notch explicitly; true when
    // the tour now owns the notch.
    bool resume(NotchViewModel &viewModel);

    // The next screen, or the end of the tour (from done, or from a stand-alone checklist).
    void advance(NotchViewModel &viewModel);
    void goBack(NotchViewModel &viewModel);
    // Whether a Back control is offered: not on hello, nor on a stand-alone checklist.
    bool canGoBack() const;
    // From the lessons straight to the widget picker.
    void skipTutorial(NotchViewModel &viewModel);
    // Ends the tour and marks the first run seen; the step returns to hello 500 ms later and,
    // when asked (and not a stand-alone checklist), the Nook opens 200 ms after that.
    void finish(NotchViewModel &viewModel, bool openingNook);
    // What the widgets chosen so far need, from the settings alone: accessibility first, then
    // each enabled section's permissions in catalogue order, then the login item when the
    // system HUD is replaced; no duplicates.
    static QList<Permission> recommendedPermissions();
    // Sets the step directly: no animation, no haptic, the notch and the flags untouched.
    void setStepForRendering(const Step &step);

    // Height of the widget picker grid in the tour, in points.
    static qreal widgetPickerGridHeight();

Q_SIGNALS:
    void willChange();
    void stepChanged();
    void isRunningChanged();
    void isStandaloneChecklistChanged();

private:
    friend class SharedInstance<OnboardingFlow>;
    OnboardingFlow() = default;

    // A step change the user made: animated on the panel, then the alignment tap.
    void moveTo(NotchViewModel &viewModel, const Step &step);

    Step m_step;
    bool m_isRunning = false;
    bool m_viewsAvailable = true;
    bool m_isStandaloneChecklist = false;
};
