// The settings probe's text forms and view walks, over small widget trees.
#include "app/SettingsProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A widget class whose name the title-bar walk looks for.
class TitlebarStrip : public QWidget
{
    Q_OBJECT
};

// Stands in for the pane that the title-bar walk leaves out, which it knows by class name.
// Q_OBJECT is needed for that: without it the meta-object would report the base class, QWidget.
class SettingsView : public QWidget
{
    Q_OBJECT
};

} // namespace

TEST(SettingsProbeText, SizesPrintWholePointsOrInf)
{
    // Each side is judged by itself: 1200 by 2e30 gives "1200xinf". QWIDGETSIZE_MAX is Qt's value
    // for "no maximum" and prints as inf too, while 960.4 loses its fraction.
    const std::pair<QSizeF, QString> cases[] = {
        {QSizeF(820, 520), "820x520"},
        {QSizeF(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), "infxinf"},
        {QSizeF(1200, 2e30), "1200xinf"},
        {QSizeF(960.4, 0), "960x0"},
    };
    for (const auto &[size, expected] : cases)
        EXPECT_EQ(SettingsProbe::sz(size), expected);
}

TEST(SettingsProbeText, LabelsComeFromTextViewsAndAreCutTo48Characters)
{
    QLabel label(QString(60, QLatin1Char('a')));
    EXPECT_EQ(SettingsProbe::label(label), QString(48, QLatin1Char('a')));
    QLineEdit edit(QStringLiteral("Search"));
    EXPECT_EQ(SettingsProbe::label(edit), "Search");
    QPushButton button(QStringLiteral("Reset"));
    EXPECT_EQ(SettingsProbe::label(button), "Reset");
    // A text view with no text gives nullopt, the same as a widget that has none to give, not an
    // empty string.
    QLabel empty;
    EXPECT_EQ(SettingsProbe::label(empty), std::nullopt);
    QWidget plain;
    EXPECT_EQ(SettingsProbe::label(plain), std::nullopt);
}

TEST(SettingsProbeText, InterestingClassesAreFoundByAnyWordInAnyCase)
{
    // The word may stand anywhere in the name, in any case. QLineEdit and KitLabel hold none of
    // the words, although both are names of text views.
    EXPECT_TRUE(SettingsProbe::interesting("QScrollArea"));
    EXPECT_TRUE(SettingsProbe::interesting("QLineEdit") == false);
    EXPECT_TRUE(SettingsProbe::interesting("SearchField"));
    EXPECT_TRUE(SettingsProbe::interesting("StyledBUTTON"));
    EXPECT_TRUE(SettingsProbe::interesting("QProgressBar"));
    EXPECT_FALSE(SettingsProbe::interesting("KitLabel"));
}

TEST(SettingsProbeWalk, ContentShowsTheFirstThreeLevelsAndDeeperInterestingViewsInWindowCoordinates)
{
    QWidget root;
    // The root's own 5,5 must not show up in the output: coordinates start from the origin handed
    // to walk(), here 0,0.
    root.setGeometry(5, 5, 400, 300);
    auto *level1 = new QWidget(&root);
    level1->setGeometry(10, 20, 300, 200);
    auto *level2 = new QWidget(level1);
    level2->setGeometry(1, 2, 200, 100);
    // At depth 3 and of a plain class, so it gets no line, but its offset still counts for its
    // children. The button lands at 10+1+3+4 = 18 across and 20+2+3+4 = 29 down, indented by two
    // blanks for each of its 4 levels.
    auto *plain3 = new QWidget(level2);
    plain3->setGeometry(3, 3, 50, 50);
    auto *button4 = new QPushButton(QStringLiteral("Go"), plain3);
    button4->setGeometry(4, 4, 20, 10);
    QStringList lines;
    SettingsProbe::walk(root, 0, QPointF(), lines);
    EXPECT_EQ(lines,
        (QStringList {"QWidget (0,0 400x300)", "  QWidget (10,20 300x200)", "    QWidget (11,22 200x100)",
            "        QPushButton (18,29 20x10)  \u201CGo\u201D"}));
}

TEST(SettingsProbeWalk, TheTitlebarWalkSkipsThePaneAndPrintsOnlyLabelsAndTitlebarClasses)
{
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    // The class has no constructor that takes a parent, so the parent is set afterwards.
    auto *strip = new TitlebarStrip;
    strip->setParent(&window);
    strip->setGeometry(0, 0, 400, 28);
    auto *title = new QLabel(QStringLiteral("Quillbeam Settings"), strip);
    title->setGeometry(100, 4, 200, 20);
    new QWidget(strip); // unlabelled: no line
    auto *pane = new SettingsView;
    pane->setParent(&window);
    // A label would be printed anywhere else, so its absence shows that the walk does not enter
    // the pane at all.
    new QLabel(QStringLiteral("inside the pane"), pane);
    QStringList lines;
    // The window has neither a label nor a title-bar class and gets no line, but it still counts
    // as depth 0: the strip below it is indented by two blanks.
    SettingsProbe::walkTitlebar(window, 0, QPointF(), lines);
    EXPECT_EQ(lines,
        (QStringList {"  TitlebarStrip (0,0 400x28)", "    QLabel (100,4 200x20)  \u201CQuillbeam Settings\u201D"}));
}

#include "SettingsProbeTest.moc"
