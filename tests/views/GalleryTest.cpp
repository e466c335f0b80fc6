// Notch parts put together the way the notch shows them, for a person to look at:
// build/pictures/notch-parts.png.
#include "ViewTesting.h"
#include "support/VirtualScheduler.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/Marquee.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/NotchShape.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Typeface.h"
#include "views/kit/VerticalHairline.h"
#include "views/kit/Visualizer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds a small notch from real parts on a black notch-shaped backdrop, lets virtual time run
// until the title scrolls, then renders it to a picture. The backdrop paints only the shape, so
// pixels outside its path stay transparent, and the last checks rely on that.
class NotchBackdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(NotchShape {14, 26}.path(rect()), Qt::black);
    }
};

} // namespace

TEST(Gallery, NotchPartsTogether)
{
    // Declared before the notch so that it is destroyed after it: the animated parts go while
    // their scheduler still exists.
    ScopedVirtualScheduler scheduler;
    NotchBackdrop notch;
    notch.resize(460, 120);
    auto *row = new QHBoxLayout(&notch);
    // Of the 460 points, 392 remain between the margins; two gaps of 14 leave 364 for the three
    // columns.
    row->setContentsMargins(34, 18, 34, 18);
    row->setSpacing(14);

    auto *music = new QVBoxLayout;
    music->setSpacing(4);
    auto *title = new Marquee(QStringLiteral("Northern Lights — The Quiet Hours"),
        new KitLabel(QStringLiteral("Northern Lights — The Quiet Hours (Extended)"),
            Typeface::text(14, QFont::DemiBold), Ink::primary()));
    title->setFixedHeight(20);
    music->addWidget(title);
    music->addWidget(new KitLabel(QStringLiteral("Evening Radio"), Typeface::text(12), Ink::secondary()));
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    for (const char *symbol : {"backward.fill", "pause.fill", "forward.fill"}) {
        controls->addWidget(new StyledButton(ButtonLabel::ofSymbol(QString::fromLatin1(symbol), 15, Ink::primary()),
            std::make_unique<NotchIconButtonStyle>(28)));
    }
    controls->addStretch(1);
    auto *visualizer = new Visualizer(true, Ink::accent(), 4, 16);
    visualizer->setEpoch(800000000);
    controls->addWidget(visualizer);
    music->addLayout(controls);
    // Joining the notch's own layout is what gives the widgets added so far their parent, and so
    // their owner. The stretch of 1 hands this column the spare width.
    row->addLayout(music, 1);
    row->addWidget(new VerticalHairline);
    auto *side = new QVBoxLayout;
    side->addStretch(1);
    side->addWidget(
        new StyledButton(ButtonLabel::ofText(QStringLiteral("Open")), std::make_unique<SurfaceButtonStyle>()));
    side->addStretch(1);
    row->addLayout(side);

    showOffscreen(notch);
    scheduler->advance(2500); // the title has started scrolling, the bars move
    const QImage image = renderToPng(notch, QStringLiteral("notch-parts"));
    EXPECT_LT(title->offset(), 0);
    // 2 points from the left and 10 above the bottom; a backdrop filling its whole rectangle would
    // fail here.
    EXPECT_EQ(pixelAt(image, {2, 110}).alpha(), 0) << "outside the notch's rounded corner";
    EXPECT_EQ(pixelAt(image, {230, 60}).alpha(), 255);
}
