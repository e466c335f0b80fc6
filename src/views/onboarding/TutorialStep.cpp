/*
 * Builds one lesson page from the entry at the given index of the flow's lessons. The column runs
 * from the stage through the texts to the footer, and everything is fixed at construction, so
 * another page needs another TutorialStep.
 */
#include "views/onboarding/TutorialStep.h"

#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PeekInk.h"
#include "views/kit/Typeface.h"
#include "views/onboarding/LessonDemoStage.h"
#include "views/onboarding/OnboardingFooter.h"

#include <QPointer>
#include <QVBoxLayout>

TutorialStep::TutorialStep(NotchViewModel &vm, int page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QList<OnboardingFlow::Lesson> &lessons = OnboardingFlow::lessons();
    // The page must be a valid index into the lessons, since at() does no clamping.
    const OnboardingFlow::Lesson &lesson = lessons.at(page);
    const int count = int(lessons.size());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *stageRow = new QVBoxLayout;
    stageRow->setContentsMargins(18, 10, 18, 0);
    m_stage = new LessonDemoStage(lesson.demo);
    stageRow->addWidget(m_stage);
    column->addLayout(stageRow);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(22, 12, 22, 0);
    texts->setSpacing(3);
    auto *title = new KitLabel(lesson.title, Typeface::text(13.5, QFont::DemiBold), PeekInk::strongText());
    auto *detail = new KitLabel(lesson.detail, Typeface::text(11.5), PeekInk::softText(), KitLabel::Wrap::Yes);
    // The label spans the column's width so it can wrap, so its text is centred inside it; the
    // title is centred as a widget instead.
    detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    texts->addWidget(detail);
    column->addLayout(texts);

    column->addSpacing(6);
    // The stretch takes the spare height, which keeps the footer at the bottom whatever the length
    // of the detail.
    column->addStretch(1);

    const QPointer<NotchViewModel> model(&vm);
    m_footer = new OnboardingFooter(vm, OnboardingFooter::Dots {count, page}, std::nullopt,
        OnboardingFooter::SecondaryAction {QStringLiteral("Skip tour"),
            [model] {
                if (model)
                    OnboardingFlow::shared().skipTutorial(*model);
            }},
        page == count - 1 ? QStringLiteral("Continue") : QStringLiteral("Next"));
    column->addWidget(m_footer);
}
