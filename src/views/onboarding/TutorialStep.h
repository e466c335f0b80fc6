// One lesson page of the tour: its cartoon on a stage, the lesson's title and detail, and the
// footer with the page dots, "Skip tour" and Next (Continue on the last page).
#pragma once

#include <QWidget>

class LessonDemoStage;
class NotchViewModel;
class OnboardingFooter;

class TutorialStep : public QWidget
{
    Q_OBJECT

public:
    TutorialStep(NotchViewModel &vm, int page, QWidget *parent = nullptr);

    int page() const { return m_page; }
    LessonDemoStage *stage() const { return m_stage; }
    OnboardingFooter *footer() const { return m_footer; }

private:
    int m_page;
    LessonDemoStage *m_stage;
    OnboardingFooter *m_footer;
};
