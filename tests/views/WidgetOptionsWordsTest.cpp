// Every widget's option section, and the texts that change with its state, shows none of the
// other platform's words.
#include "WidgetOptionsFixture.h"
#include "core/BackgroundJobs.h"
#include "services/MeetingController.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemAudioCapture.h"
#include "support/OtherPlatformWords.h"
#include "views/kit/ShownTexts.h"

#include <QThreadPool>

TEST_F(WidgetOptionsTest, NoOptionSectionNamesTheOtherPlatform)
{
    ScopedRenderMode render;
    Platform::shared().install<SpeechEngine>(std::make_unique<FakeSpeechEngine>());
    Platform::shared().install<SystemAudioCapture>(std::make_unique<FakeSystemAudioCapture>());
    MeetingController::resetSharedForTesting();
    settings().setShortcutNames({QStringLiteral("Morning")});
    QStringList offending;
    for (NookSection which : NookSection::allCases()) {
        auto card = section(which);
        offending << otherPlatformTexts(which.rawValue(), ShownTexts::of(*card->window()));
    }
    // The meetings section made the shared controller over this test's fakes.
    MeetingController::resetSharedForTesting();
    BackgroundJobs::pool().waitForDone();
    // The shortcuts library's states, from reading it to a full one, and the media bridge's.
    offending << otherPlatformTexts(QStringLiteral("states"),
        {WidgetOptions::shortcutsSummary(true, false, 0, 0), WidgetOptions::shortcutsSummary(false, false, 0, 0),
            WidgetOptions::shortcutsSummary(false, true, 0, 0), WidgetOptions::shortcutsSummary(false, true, 3, 1),
            WidgetOptions::shortcutsFooter(), WidgetOptions::musicHelp(true), WidgetOptions::musicHelp(false)});
    EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char('\n')).toStdString();
}
