/*
 * Pins the exact text produced for JSON and for decimal numbers. The writer is driven as a chain
 * of calls that add to one text, with containers opened and closed by the caller, while static
 * helpers turn a single string or Qt value into text. Numbers are tested apart as well: the
 * shortest form that reads back to the same double, a fixed count of places, and slider positions
 * that land on the decimal they are written as.
 */
#include "core/JsonWriter.h"
#include "core/DecimalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <locale.h>

TEST(JsonWriter, KeepsKeysInTheOrderGiven)
{
    JsonWriter writer;
    // The keys are deliberately not in alphabetical order: a QJsonObject would sort them, so this
    // text can only come from writing in call order.
    writer.beginObject().field(u"type", "nowPlaying").field(u"title", "A").field(u"duration", 93.5);
    writer.key(u"list").beginArray().value(1).value(true).null().endArray();
    writer.field(u"empty", false).endObject();
    EXPECT_EQ(writer.text(), R"({"type":"nowPlaying","title":"A","duration":93.5,"list":[1,true,null],"empty":false})");
}

TEST(JsonWriter, EscapesStringsAndOptionallySlashes)
{
    struct Case
    {
        QString text;
        JsonWriter::Slash slash;
        QByteArray expected;
    };
    const Case cases[] = {
        {"plain", JsonWriter::Slash::Plain, R"("plain")"},
        {"a/b", JsonWriter::Slash::Plain, R"("a/b")"},
        {"a/b", JsonWriter::Slash::Escaped, R"("a\/b")"},
        {"say \"hi\"\\", JsonWriter::Slash::Plain, R"("say \"hi\"\\")"},
        {"tab\tline\nret\r", JsonWriter::Slash::Plain, R"("tab\tline\nret\r")"},
        {QString(QChar(0x01)) + QChar(0x1f), JsonWriter::Slash::Plain, R"("\u0001\u001f")"},
        {QString::fromUtf8("Beyoncé 🎵"), JsonWriter::Slash::Plain, QByteArray("\"Beyonc\xc3\xa9 \xf0\x9f\x8e\xb5\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JsonWriter::quoted(c.text, c.slash), c.expected) << c.text.toStdString();
}

TEST(JsonWriter, NumbersAreShortestAndExplicitDoublesKeepTheirPoint)
{
    // QJsonValue cannot tell 5 from 5.0; both come out as integers.
    QJsonObject object {{"i", 5}, {"d", 5.0}, {"f", 0.1}, {"big", 1e21}};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes out whole only if it
    // is never turned into one.
    const QJsonValue parsed = QJsonDocument::fromJson("[7, 7.0, 7.25, 9007199254740993]").array();
    // QJsonObject keeps its keys sorted, hence "big" first although "i" was given first.
    EXPECT_EQ(JsonWriter::write(object), R"({"big":1e+21,"d":5,"f":0.1,"i":5})");
    EXPECT_EQ(JsonWriter::write(parsed), "[7,7,7.25,9007199254740993]");
    JsonWriter writer;
    // The argument's type decides: a double keeps its point as 120.0, a qint64 does not. JSON has
    // no text for NaN or infinity, so both become null.
    writer.beginArray().value(120.0).value(qint64(120)).value(std::nan("")).value(INFINITY).endArray();
    EXPECT_EQ(writer.text(), "[120.0,120,null,null]");
}

TEST(DecimalText, ShortestRoundTripsWithPointOnWholeNumbers)
{
    // Whole numbers get ".0" only while they are written plainly: 1e20 is spelt out with its
    // point, 1e21 turns to an exponent and has none.
    const std::pair<double, const char *> cases[] = {
        {120.0, "120.0"},
        {93.5, "93.5"},
        {0.0, "0.0"},
        {-2.0, "-2.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},
        {123456789012.0, "123456789012.0"},
        {1600000000.0, "1600000000.0"},
        {1600000000.25, "1600000000.25"},
        {1e20, "100000000000000000000.0"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(DecimalText::shortest(value), QString::fromLatin1(text));
        EXPECT_EQ(DecimalText::shortest(value).toDouble(), value);
    }
}

TEST(DecimalText, FixedIsLikePrintfInTheCLocaleWhateverTheLocale)
{
    // A comma-decimal locale must not leak into the text.
    const char *old = setlocale(LC_NUMERIC, nullptr);
    // Copied before the locale changes, since the next setlocale call may overwrite the text its
    // pointer leads to.
    const std::string saved = old ? old : "C";
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(DecimalText::fixed(93.5, 3), "93.500");
    // 0.0005 is stored slightly above its decimal and so rounds up. The -1.25 below is an exact
    // tie, which goes to the even digit: -1.2.
    EXPECT_EQ(DecimalText::fixed(0.0005, 3), "0.001");
    EXPECT_EQ(DecimalText::fixed(-1.25, 1), "-1.2");
    EXPECT_EQ(DecimalText::fixed(1234567.0, 0), "1234567");
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DecimalText, AStepIsTheDecimalItIsWrittenAs)
{
    const struct
    {
        double minimum;
        double step;
        // Steps counted from the minimum: 0.02 + 11 x 0.0005 is 0.0255.
        qint64 steps;
        const char *text;
    } cases[] = {
        {0, 0.05, 7, "0.35"}, // the plain sum is 0.35000000000000003
        {0, 0.05, 12, "0.6"},
        {0.1, 0.1, 2, "0.3"}, // 0.30000000000000004
        {0.02, 0.0005, 11, "0.0255"},
        {110, 1, 3, "113.0"},
        {0, 2, 5, "10.0"},
        {0, 1e-5, 3, "3e-05"},
        {-1, 0.25, 2, "-0.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecimalText::shortest(DecimalText::onStep(c.minimum, c.step, c.steps)), QString::fromLatin1(c.text))
            << c.minimum << " + " << c.steps << " x " << c.step;

    // Every position of the settings' fractional sliders keeps no more decimals than its step.
    const struct
    {
        double minimum;
        double step;
        qint64 positions;
        // Decimals the step itself is written with: 0.05 has 2, 0.0005 has 4.
        int places;
    } sliders[] = {{0, 0.05, 12, 2}, {0.02, 0.0005, 140, 4}, {0.1, 0.1, 50, 1}};
    // Counted over all 13 + 141 + 51 positions and checked once, so a bad rounding gives one
    // failure and not up to 205.
    int noisy = 0;
    for (const auto &slider : sliders) {
        for (qint64 p = 0; p <= slider.positions; ++p) {
            const QString text = DecimalText::shortest(DecimalText::onStep(slider.minimum, slider.step, p));
            // Digits after the point: "0.35" has size 4 and its point at 1, so 4 - 1 - 1 = 2.
            noisy += text.size() - text.indexOf(QLatin1Char('.')) - 1 > slider.places ? 1 : 0;
        }
    }
    EXPECT_EQ(noisy, 0);
}

