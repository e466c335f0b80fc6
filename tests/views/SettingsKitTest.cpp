// The settings design kit's palette, cards, rows and small pieces.
#include "ViewTesting.h"
#include "core/Log.h"
#include "core/NookSection.h"
#include "core/SettingsPane.h"
#include "core/Uuid.h"
#include "views/kit/InfoCallout.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/SettingsRawRow.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StatusPip.h"
#include "views/kit/Symbol.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A card in a frame of the window's ground, with room for its shadow.
struct CardFrame
{
    // Lives inside this struct and becomes the card's parent through the layout, so it deletes the
    // card. Cards must therefore be created with new and not be deleted by the test.
    QWidget frame;
    SettingsCard *card;

    // The width is that of the card; 40 is added for the margins of 20 on both sides. The frame is
    // shown before its height is asked for, and settled after the resize, so tests can read final
    // geometry once the constructor returns.
    explicit CardFrame(SettingsCard *c, int width = 360)
        : card(c)
    {
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(card);
        showOffscreen(frame);
        // Wrapping texts decide the height for the width, as in a scrolling page.
        frame.resize(width + 40, frame.heightForWidth(width + 40));
        settleWidgets();
    }
    QImage render(const QString &name) { return renderToPng(frame, name, Skin::ground()); }
};

// Finds dividers by object name at any depth, so those inside a SettingsCardGroup count too.
QList<QWidget *> dividersOf(const SettingsCard &card)
{
    QList<QWidget *> found;
    for (QWidget *child : card.findChildren<QWidget *>(QStringLiteral("SettingsCardDivider")))
        found << child;
    return found;
}

// Matches the whole text exactly and returns the first hit. A missing label is recorded as a test
// failure and gives null.
const QLabel *labelWithText(const QWidget &parent, const QString &text)
{
    for (const QLabel *label : parent.findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    ADD_FAILURE() << "no label " << text.toStdString();
    return nullptr;
}

// A row without icon or subtitle, so its height is that of a single title line. It has no parent
// yet; the card it is added to takes it in.
SettingsRow *plainRow(const QString &title)
{
    return new SettingsRow(QString(), Skin::accent(), title, QString(), new PillSwitch(true));
}

} // namespace

// Colours are given as fractions from 0 to 1. A tolerance of 0.002 is about half of one 8-bit step
// (1/255 ≈ 0.0039), so an opaque channel has to hit its nearest level: 0.518 means 132 of 255.
TEST(Skin, PaletteHoldsTheDesignColours)
{
    EXPECT_NEAR(Skin::ground().redF(), 0.043, 0.002);
    EXPECT_NEAR(Skin::accent().greenF(), 0.518, 0.002);
    EXPECT_NEAR(Skin::border().alphaF(), 0.07, 0.003);
    EXPECT_NEAR(Skin::divider().alphaF(), 0.055, 0.003);
    EXPECT_NEAR(Skin::switchOff().blueF(), 0.26, 0.002);
    const QGradientStops stops = Skin::cardEdge(0, 1).stops();
    // Fatal, because the stops are indexed below.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_NEAR(stops[0].second.alphaF(), 0.16, 0.003);
    EXPECT_NEAR(stops[2].second.alphaF(), 0.03, 0.003);
}

TEST(SettingsCard, HasCornerRadiusTwelveAndALitEdgeOnItsSurface)
{
    auto *card = new SettingsCard;
    card->addRow(plainRow(QStringLiteral("Show music")));
    CardFrame frame(card);
    const QImage image = frame.render(QStringLiteral("settings-card-corner"));
    // The picture shows the whole frame, so points on the card are shifted by its position within
    // it.
    const QPointF origin = card->geometry().topLeft();
    // With no header, the card is one row of 44 and the padding that closes a card without a
    // footer.
    EXPECT_EQ(card->height(), 44 + SettingsCard::kBottomPaddingWithoutFooter);
    // A corner of radius 12 meets its diagonal at least 12 × (1 − 1/√2) ≈ 3.5 points in from
    // both edges (a continuous corner a little further), so (3, 3) is clear while a smaller
    // radius would cover it, and (6, 6) lies on the surface while a much larger one would not.
    const QColor surfaceTop = pixelAt(image, origin + QPointF(card->width() / 2, 6));
    EXPECT_NEAR(surfaceTop.redF(), 0.11, 0.02);
    for (const bool right : {false, true}) {
        // Mirrors x for the right side, so the same three points test both top corners.
        const auto corner
            = [&](qreal x, qreal y) { return pixelAt(image, origin + QPointF(right ? card->width() - x : x, y)); };
        EXPECT_TRUE(near(corner(1, 1), Skin::ground(), 8)) << right;
        EXPECT_TRUE(near(corner(3, 3), Skin::ground(), 8)) << right;
        EXPECT_TRUE(near(corner(6, 6), surfaceTop, 6)) << right;
    }
    // Along the top edge the lit line is brighter than the surface under it.
    const QColor edge = pixelAt(image, origin + QPointF(60, 0.25));
    const QColor surface = pixelAt(image, origin + QPointF(60, 5));
    EXPECT_GT(edge.red(), surface.red() + 20);
    EXPECT_NEAR(surface.redF(), 0.11, 0.02);
    // The shadow darkens the ground below the card.
    EXPECT_LT(pixelAt(image, origin + QPointF(60, card->height() + 3)).red(), Skin::ground().red());
}

// Gaps are worked out from QRect::bottom(), which names the last pixel row inside the widget; the
// extra - 1 turns the difference into the true distance.
TEST(SettingsCard, PadsItsHeaderAndFooter)
{
    auto *card = new SettingsCard(QStringLiteral("Music"), QStringLiteral("What the notch shows while music plays."),
        QStringLiteral("Changes apply at once."));
    auto *row = plainRow(QStringLiteral("Album art tint"));
    card->addRow(row);
    CardFrame frame(card);
    frame.render(QStringLiteral("settings-card-titled"));
    const QLabel *title = labelWithText(*card, QStringLiteral("Music"));
    const QLabel *footer = labelWithText(*card, QStringLiteral("Changes apply at once."));
    EXPECT_EQ(title->geometry().left(), SettingsCard::kPaddingH);
    EXPECT_EQ(title->geometry().top(), 14);
    EXPECT_EQ(row->geometry().left(), 0);
    EXPECT_EQ(footer->geometry().top() - row->geometry().bottom() - 1, 10);
    // The footer brings its own space of 14, so kBottomPaddingWithoutFooter must not be added on
    // top.
    EXPECT_EQ(card->height() - footer->geometry().bottom() - 1, 14) << "no extra bottom padding with a footer";
}

TEST(SettingsCard, StartsItsFirstRowAtTheTopWithoutAHeader)
{
    auto *card = new SettingsCard;
    auto *row = plainRow(QStringLiteral("Only"));
    card->addRow(row);
    CardFrame frame(card);
    EXPECT_EQ(row->geometry().top(), 0);
    EXPECT_EQ(card->height() - row->geometry().bottom() - 1, 4);
}

// Dividers go between rows, so one row has none and four rows have three.
TEST(SettingsCard, DividesRowsWithInsetHairlines)
{
    for (int rows : {1, 2, 4}) {
        auto *card = new SettingsCard;
        for (int i = 0; i < rows; ++i)
            card->addRow(plainRow(QStringLiteral("Row %1").arg(i)));
        CardFrame frame(card);
        EXPECT_EQ(dividersOf(*card).size(), rows - 1) << rows << " rows";
        // Pixels are checked just for the four row card; the smaller ones serve for the count.
        if (rows != 4)
            continue;
        const QImage image = frame.render(QStringLiteral("settings-card-rows"));
        const QWidget *divider = dividersOf(*card).first();
        const QPointF at = card->geometry().topLeft() + QPointF(divider->geometry().topLeft());
        // x = 8 lies within the 16 point inset and must show plain card surface, while x = 40 lies
        // on the line. The quarter point offset keeps the sample inside a hairline.
        const QColor inset = pixelAt(image, at + QPointF(8, 0.25));
        const QColor line = pixelAt(image, at + QPointF(40, 0.25));
        EXPECT_GT(line.red(), inset.red()) << "the divider starts 16 points in";
    }
}

// The card has to treat rows inside a group like its own, for the count as well as for the
// dividers, while one setEnabled on the group governs them together.
TEST(SettingsCardGroup, ItsRowsAreCardRowsEnabledTogether)
{
    auto *card = new SettingsCard;
    auto *first = new PillSwitch(false), *last = new PillSwitch(false);
    card->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("Before"), QString(), first));
    // The group is created disabled, and between two plain rows, so the test also shows that its
    // neighbours stay live.
    SettingsCardGroup *group = card->addGroup(false);
    auto *a = new PillSwitch(false), *b = new PillSwitch(false);
    group->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("A"), QString(), a));
    group->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("B"), QString(), b));
    card->addRow(new SettingsRow(QString(), Skin::accent(), QStringLiteral("After"), QString(), last));
    CardFrame frame(card);
    // Two plain rows and two in the group make four; the group itself does not count as a row.
    // Four rows need three dividers, including those at the group's borders.
    EXPECT_EQ(card->rowCount(), 4);
    EXPECT_EQ(dividersOf(*card).size(), 3);
    for (PillSwitch *control : {first, a, b, last})
        click(*control);
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(a->isChecked()) << "disabled rows ignore input";
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(last->isChecked());
    frame.render(QStringLiteral("settings-card-group-disabled"));
    // Enabling the parent enables its children in Qt, so the switches need no call of their own.
    group->setEnabled(true);
    click(*a);
    EXPECT_TRUE(a->isChecked());
}

TEST(SettingsRow, LaysOutIconTitleAndTrailingControl)
{
    auto *card = new SettingsCard;
    auto *withIcon = new SettingsRow(QStringLiteral("bell.fill"), Skin::accent(), QStringLiteral("Notifications"),
        QStringLiteral("Peek when something arrives."), new PillSwitch(true));
    auto *bare = new SettingsRow(
        QString(), Skin::accent(), QStringLiteral("Version"), QString(), new RowValue(QStringLiteral("0.1.0")));
    card->addRow(withIcon);
    card->addRow(bare);
    CardFrame frame(card);
    frame.render(QStringLiteral("settings-rows"));
    EXPECT_GE(bare->height(), SettingsRow::kMinimumHeight);
    const QLabel *title = labelWithText(*bare, QStringLiteral("Version"));
    EXPECT_EQ(title->geometry().left(), SettingsRow::kPaddingH) << "no icon: the title starts at the padding";
    // A tolerance of one point allows for QRect::center() rounding to whole numbers.
    EXPECT_NEAR(title->geometry().center().y(), bare->height() / 2.0, 1.0);
    const QWidget *trailing = withIcon->trailing();
    // The control ends at the same padding from the right edge as the title starts from the left
    // one.
    EXPECT_EQ(withIcon->width() - trailing->geometry().right() - 1, SettingsRow::kPaddingH);
}

TEST(SettingsRow, ALongSubtitleWrapsAndMakesTheRowTaller)
{
    auto *card = new SettingsCard;
    auto *row = new SettingsRow(QString(), Skin::accent(), QStringLiteral("Keep awake"),
        QStringLiteral("Holds off idle sleep while the notch says so; the display may still dim when the power "
                       "settings of this system ask it to, and a closed lid still sleeps."),
        new PillSwitch(false));
    card->addRow(row);
    // Narrower than the default of 360, to force the subtitle onto several lines.
    CardFrame frame(card, 320);
    frame.render(QStringLiteral("settings-row-wrapping"));
    // Compares the height a label was given with the height its text needs at that width; a
    // smaller one would cut off lines.
    for (const QLabel *label : row->findChildren<QLabel *>())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "never truncated";
    // A row with a title alone is 44 high, so more than 60 shows that the wrapped lines really
    // made it grow.
    EXPECT_GT(row->height(), 60);
}

TEST(SettingsRawRow, PadsFreeContentAtTheLeadingEdge)
{
    auto *card = new SettingsCard;
    auto *content = new QLabel(QStringLiteral("Anything"));
    card->addRow(new SettingsRawRow(content));
    CardFrame frame(card);
    EXPECT_EQ(content->geometry().left(), SettingsRow::kPaddingH);
    // The content's parent is the raw row, which keeps the minimum height of ordinary rows even
    // around one short label.
    EXPECT_GE(content->parentWidget()->height(), SettingsRow::kMinimumHeight);
}

TEST(StatusPip, DiffersOnlyInSymbolAndColour)
{
    StatusPip granted(true), denied(false);
    EXPECT_EQ(granted.size(), denied.size());
    EXPECT_EQ(granted.symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(denied.symbol(), QStringLiteral("xmark.circle.fill"));
    const QImage yes = renderToPng(granted, QStringLiteral("status-pip-granted"), Skin::ground());
    const QImage no = renderToPng(denied, QStringLiteral("status-pip-denied"), Skin::ground());
    const QPointF centreRing(granted.width() / 2.0, granted.height() / 2.0 - 7);
    EXPECT_TRUE(near(pixelAt(yes, centreRing), Skin::positive(), 30));
    EXPECT_TRUE(near(pixelAt(no, centreRing), Skin::destructive(), 30));
}

// Gathers the symbol names from three sources into one list and paints them all, since a name can
// have a glyph entry and still draw nothing visible. A name found in more than one source is
// simply painted again.
TEST(Symbol, EveryNamedSymbolAndEverySettingsPaneAndNookSectionSymbolHasAGlyphInTheIconFont)
{
    QStringList names = Symbol::names();
    for (const SettingsPane pane : SettingsPane::allCases()) {
        EXPECT_TRUE(Symbol::glyph(pane.symbol())) << pane.symbol().toStdString();
        names << pane.symbol();
    }
    for (const NookSection section : NookSection::allCases()) {
        EXPECT_TRUE(Symbol::glyph(section.symbol())) << section.symbol().toStdString();
        names << section.symbol();
    }
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    for (const QString &name : names) {
        // Cleared to transparent for every name, so any pixel with alpha above 0 belongs to the
        // current glyph.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ASSERT_TRUE(Symbol::paint(painter, name, QRectF(0, 0, 40, 40), 24, Qt::white));
        // The painter must finish before the image is read and before the next round fills it
        // again.
        painter.end();
        int lit = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x)
                lit += image.pixelColor(x, y).alpha() > 0;
        }
        // More than 40 of the 1600 pixels must be touched, so a stray dot does not pass for a
        // glyph.
        EXPECT_GT(lit, 40) << name.toStdString();
    }
}

TEST(Symbol, AnUnknownNameDrawsNothingAndIsLoggedOnce)
{
    // A name of this run only: names already reported stay reported for the process.
    const QString name = QStringLiteral("no.such.symbol.%1").arg(Uuid::newText());
    QStringList lines;
    // The sink writes into a local list by reference, so it has to be removed again before the
    // test returns.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Two paints and one outline ask for the same unknown name, yet one log line is expected from
    // all three. Paint reports failure through its result, outline through an empty path.
    EXPECT_FALSE(Symbol::paint(painter, name, QRectF(0, 0, 40, 40), 24, Qt::white));
    EXPECT_FALSE(Symbol::paint(painter, name, QRectF(0, 0, 40, 40), 24, Qt::white));
    EXPECT_TRUE(Symbol::outline(name, QRectF(0, 0, 40, 40), 24).isEmpty());
    Log::setSink({});
    // Fatal, because front() on an empty list is not allowed.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QLatin1Char('"') + name + QLatin1Char('"'))) << lines.front().toStdString();
}

TEST(InfoCallout, WrapsItsTextOnATintedBox)
{
    auto *callout = new InfoCallout(QStringLiteral("Global shortcuts need the X server's keyboard; on Wayland they "
                                                   "only work in windows of this program."),
        QStringLiteral("info.circle.fill"), Skin::accent());
    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(callout);
    showOffscreen(frame);
    // The height follows from the wrapped text at a width of 320, so it is asked for after showing
    // and settled before measuring.
    frame.resize(320, frame.heightForWidth(320));
    settleWidgets();
    const QImage image = renderToPng(frame, QStringLiteral("info-callout"), Skin::ground());
    // Padding of 12 above and below plus two lines of at least 14 makes 52; a single line would
    // stay under that.
    EXPECT_GE(callout->height(), 12 + 12 + 2 * 14) << "two lines or more";
    // Taken 6 points in and 4 up from the bottom left corner, within the padding, so neither icon
    // nor text can colour the sample.
    const QColor inside = pixelAt(image, callout->geometry().topLeft() + QPointF(6, callout->height() - 4));
    EXPECT_GT(inside.blue(), Skin::ground().blue() + 10) << "tinted";
}
