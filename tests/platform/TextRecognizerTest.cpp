// The system text recognizer as circle search uses it: readings on the program's background
// pool, each held to its processor-time budget however many came before it in the process.
#include "platform/TextRecognizer.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <ctime>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

qint64 processorMs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A dense screen: columns of 7-px text, about 8,400 characters each.
QImage denseScreen(int columns = 5)
{
    QImage page(1920, 1080, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(7);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const char *words[] = {"alpha", "beta", "gamma", "delta", "quick", "brown", "fox", "jumps", "over", "lazy",
        "dog", "system", "value", "return", "index", "buffer", "screen", "reading", "budget", "column"};
    quint32 seed = 7;
    for (int column = 0; column < columns; ++column) {
        for (int line = 0; line < 133; ++line) {
            QString text;
            while (text.size() < 62) {
                seed = seed * 1103515245u + 12345u;
                text += QLatin1String(words[(seed >> 16) % 20]) + QLatin1Char(' ');
            }
            painter.drawText(10 + column * 382, 8 + line * 8, text);
        }
    }
    return page;
}


// Reads and says how much processor time the whole process spent on it.
struct Reading
{
    TextRecognizer::Outcome outcome;
    qint64 processorMs;
};

Reading readOnce(TextRecognizer &recognizer, const QImage &screen)
{
    QObject context;
    std::optional<TextRecognizer::Outcome> outcome;
    const qint64 before = processorMs(CLOCK_PROCESS_CPUTIME_ID);
    recognizer.recognize(screen, &context, [&](const TextRecognizer::Outcome &o) { outcome = o; });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 600000));
    return {outcome.value_or(TextRecognizer::Outcome::failure(QStringLiteral("no answer"))),
        processorMs(CLOCK_PROCESS_CPUTIME_ID) - before};
}

bool hasEnglishData()
{
    return QFileInfo::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"));
}

} // namespace

TEST(SystemTextRecognizer, EveryReadingOfADenseScreenStopsAtItsBudgetAlsoAfterTheWordsAreRecognised)
{
    // Once the words were recognised, the engine found paragraphs from them and handed the
    // text out in reading order with no look at the budget: on a dense screen twice the
    // recognition's time, so a reading that recognised its words within the budget ran on
    // past it, to 46 s of a 20 s budget.
    if (!hasEnglishData())
        GTEST_SKIP() << "no English data for Tesseract";
    const QImage screen = denseScreen(2);
    // What every reading costs before the engine first looks at its budget (the language data,
    // the layout), and what a whole reading costs.
    const Reading none = readOnce(*TextRecognizer::createSystem(0), screen);
    ASSERT_FALSE(none.outcome);
    const Reading whole = readOnce(*TextRecognizer::createSystem(600000), screen);
    ASSERT_TRUE(whole.outcome);
    EXPECT_TRUE(whole.outcome.value().contains(QStringLiteral("budget")));
    const qint64 work = whole.processorMs - none.processorMs;
    std::cout << "before the first look " << none.processorMs << " ms, a whole reading " << whole.processorMs
              << " ms\n";
    ASSERT_GT(work, 500);

    // Three quarters of what a whole reading needs past its first look can never finish it,
    // in the first reading of the process or any later one. (Recognising the words took about
    // two thirds of the whole before.)
    const int budget = int(work * 3 / 4);
    const std::unique_ptr<TextRecognizer> recognizer = TextRecognizer::createSystem(budget);
    for (int reading = 0; reading < 3; ++reading) {
        SCOPED_TRACE(testing::Message() << "reading " << reading + 1);
        const Reading read = readOnce(*recognizer, screen);
        EXPECT_FALSE(read.outcome) << "read whole on a budget of " << budget << " ms";
        EXPECT_LT(read.processorMs, none.processorMs * 3 / 2 + budget * 5 / 4 + 300);
    }
}
