// The view-tree dump's line form.
#include "app/DebugShots.h"
#include "core/GeometryText.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <gtest/gtest.h>

// Builds a chain of four nested widgets, each level adding one trait to report, and compares the
// whole dump with the expected lines, two more spaces of indent per level.
TEST(DebugShots, TreeLinesNestByTwoSpacesAndNameFillEffectsAndHiddenViews)
{
    QWidget root;
    root.setGeometry(0, 0, 760, 520);
    auto *filled = new QWidget(&root);
    filled->setGeometry(10, 20, 100, 50);
    filled->setAutoFillBackground(true);
    QPalette palette = filled->palette();
    // QColor keeps 16-bit channels, so 0.5 comes back as about 0.50001; the two decimals expected
    // below hide that.
    palette.setColor(filled->backgroundRole(), QColor::fromRgbF(1, 0.5, 0.25, 0.75));
    filled->setPalette(palette);
    auto *faded = new QWidget(filled);
    faded->setGeometry(0, 0, 10, 10);
    auto *opacity = new QGraphicsOpacityEffect(faded);
    // Not passed down in the dump: the child inside is still expected at opacity=1.
    opacity->setOpacity(0.5);
    faded->setGraphicsEffect(opacity);
    auto *blurred = new QWidget(faded);
    blurred->setGeometry(1, 2, 3, 4);
    // A widget holds one graphics effect at a time, so blur and opacity need separate widgets.
    blurred->setGraphicsEffect(new QGraphicsBlurEffect(blurred));
    root.show();
    // Showing the root shows its descendants too, so this leaves just the innermost one hidden.
    blurred->hide();

    // A trailing newline in the dump would fail here, as split would give a fifth, empty entry.
    EXPECT_EQ(DebugShots::viewTree(&root).split(QLatin1Char('\n')),
        (QStringList {"QWidget frame=" + GeometryText::rect(root.geometry()) + " opacity=1", // placed by the platform
            "  QWidget frame={{10, 20}, {100, 50}} bg=1.00,0.50,0.25,0.75 opacity=1",
            "    QWidget frame={{0, 0}, {10, 10}} opacity=0.5",
            "      QWidget frame={{1, 2}, {3, 4}} opacity=1 filters=[QGraphicsBlurEffect] HIDDEN"}))
        << DebugShots::viewTree(&root).toStdString();
}
