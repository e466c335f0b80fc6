// The Tray tab: the empty hint, chips with and without pictures, a hovered chip, the zone
// lit by a drag, the Share pill that says it is unavailable, the trash button and drops.
#include "core/Log.h"
#include "model/NotchViewModelFixture.h"
#include "services/TrayController.h"
#include "support/FakeShareService.h"
#include "support/Wait.h"
#include "views/ViewTesting.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/tray/AirDropButton.h"
#include "views/tray/FilesTrayZone.h"
#include "views/tray/TrayBody.h"
#include "views/tray/TrayChip.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Calls `seen` for each event of one type that reaches the watched object.
class EventCounter : public QObject
{
public:
    EventCounter(QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        // False lets the event go on to the watched object, so counting doesn't change how the
        // event is delivered.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// Each test gets its own view model from the base and works on that model's tray. A tab made by
// body() is a local of the test, so it is destroyed before the fixture lets go of `vm`.
class TrayViews : public NotchViewModelFixture
{
protected:
    TrayViews()
    {
        // The sink holds `this`, so lines logged during a test land in `log`, where the test can
        // look for a message or for silence.
        Log::setSink([this](Log::Level, const QString &line) { log << line; });
    }
    // The sink has to go here, before the members do: `log` is destroyed ahead of the base class,
    // and a line logged during the base's teardown would otherwise be written to a dead list.
    ~TrayViews() override { Log::setSink({}); }

    TrayController &tray() { return vm->tray(); }
    std::unique_ptr<TrayBody> body(QSize size = {420, 120})
    {
        // The tab is sized but not shown. isVisible() is false for children of an unshown window,
        // so tests that ask it call show() or render the tab first.
        auto widget = std::make_unique<TrayBody>(*vm);
        widget->resize(size);
        return widget;
    }
    // A tray tab on screen over these items.
    std::unique_ptr<TrayBody> shownBody(const QList<TrayItem> &items)
    {
        // The items go in before the tab is built, so the tab opens over a filled tray instead of
        // seeing the list change.
        tray().setItems(items);
        auto tab = body();
        tab->show();
        return tab;
    }
    static TrayItem sample(const QString &name, std::optional<QColor> picture = {})
    {
        // A new id each time keeps two samples with the same name apart. The path is a mere name:
        // the tests create nothing under /samples, so a test that needs a thumbnail read from disk
        // must write a file of its own. The null thumbnail stays unless a picture colour is given.
        TrayItem item {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/samples/") + name), nullptr};
        if (picture) {
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(*picture);
            item.thumbnail = std::make_shared<const QImage>(image);
        }
        return item;
    }
    // How many pixels of the picture's area are mostly of the given colour.
    static int countNear(const QImage &image, const QRectF &area, const QColor &colour)
    {
        int count = 0;
        // The area is in widget coordinates and kPictureScale turns it into pixels of the rendered
        // picture. It must lie within that picture, since QImage::pixel() has no valid answer
        // outside. QRect's right() and bottom() name the last pixel, hence the <= in both loops.
        const QRect pixels((area.topLeft() * kPictureScale).toPoint(), (area.size() * kPictureScale).toSize());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // The sum is compared with 60 first, and the resulting true or false adds 1 or 0.
                // Against (220, 40, 40), a pixel of (200, 50, 50) differs by 20 + 10 + 10 = 40 and
                // counts; (190, 60, 60) differs by 70 and doesn't.
                count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                        + std::abs(c.blue() - colour.blue())
                    < 60;
            }
        }
        return count;
    }

    QStringList log;
};

} // namespace

TEST(TrayChipSizes, ThePictureFollowsTheContentHeightWithinItsBounds)
{
    // Pairs of content height and expected picture side. 100 and 200 both give 58, so the size
    // stops growing there, while 80 gives 50 in between.
    const QList<std::pair<qreal, qreal>> cases {{100, 58}, {60, 34}, {80, 50}, {200, 58}};
    for (const auto &[height, thumb] : cases)
        EXPECT_EQ(FilesTrayZone::thumbFor(height), thumb) << height;
}

TEST(TrayChipLabel, NamesBreakAtWordsOrBeforeADotAndTheSecondLineKeepsItsExtension)
{
    // Widths are measured with the chip's own label size, not written as pixel numbers, so the
    // cases hold whichever font the system supplies.
    const QFontMetricsF metrics(Typeface::text(TrayChip::kLabelFontPt, QFont::Medium));
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        QString name;
        QString fitsFirst; // the width is this text's and a little more
        QString firstLine;
        QString secondLineEnd; // empty: one line
        // Whether the second line is expected to hold an ellipsis; not looked at for a one-line
        // name.
        bool elided;
    };
    // In order: a name that fits whole; a break before the dot; a break at a space, which neither
    // line keeps; a long word broken after an underscore, with its second line cut but the
    // extension kept; and a name with no break point, split where the width ends and keeping its
    // last character.
    const QList<Case> cases {
        {"notes.txt", "notes.txt", "notes.txt", {}, false},
        {"note-0199.txt", "note-0199", "note-0199", ".txt", false},
        {"quarterly report final.pdf", "quarterly report", "quarterly report", "final.pdf", false},
        {"Q4 summary_of_the_quarterly_numbers_for_the_board.xlsx", "Q4 summary_", "Q4 summary_", ".xlsx", true},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghij", "abcdefghij", "9", true},
    };
    for (const Case &c : cases) {
        // The extra 1 absorbs rounding in the measured width. It must stay smaller than a
        // character, or one more would fit and the expected first line would be wrong.
        const qreal width = metrics.horizontalAdvance(c.fitsFirst) + 1;
        const QStringList lines = TrayChip::labelLines(c.name, metrics, width);
        // A wrong count ends the test here, because the checks below take the first and last line
        // of the list.
        ASSERT_EQ(lines.size(), c.secondLineEnd.isEmpty() ? 1 : 2) << c.name.toStdString();
        EXPECT_EQ(lines.first(), c.firstLine) << c.name.toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        if (lines.size() < 2)
            continue;
        EXPECT_TRUE(lines.last().endsWith(c.secondLineEnd)) << lines.last().toStdString();
        EXPECT_EQ(lines.last().contains(ellipsis), c.elided) << lines.last().toStdString();
        // An ellipsis at the front would mean the start of the second line was thrown away; some
        // of it has to remain before the cut.
        EXPECT_FALSE(lines.last().startsWith(ellipsis)) << "the cut is in the middle: " << lines.last().toStdString();
    }
}

TEST_F(TrayViews, AnEmptyTrayShowsTheHintAndNoButtons)
{
    // Render mode is switched on before the tab is built and lasts until the test ends. The zone
    // is expected to refuse drops while it is on.
    ScopedRenderMode render;
    auto tab = body();
    const QImage image = renderToPng(*tab, QStringLiteral("tray-empty"), Qt::black);
    FilesTrayZone &zone = tab->zone();
    EXPECT_FALSE(zone.airDropButton()->isVisible());
    EXPECT_FALSE(zone.trashButton()->isVisible());
    EXPECT_TRUE(zone.chips().isEmpty());
    EXPECT_FALSE(zone.acceptDrops()) << "no drop target while rendering";
    // The hint's grey words in the middle of the contents.
    EXPECT_GT(countNear(image, zone.contentsRect(), QColor(184, 184, 184)), 40);
}

TEST_F(TrayViews, ChipsShowTheirPicturesOrThePlaceholderNewestFirst)
{
    ScopedRenderMode render;
    tray().setItems({sample(QStringLiteral("Screenshot 2024-05-01.png"), QColor(220, 40, 40)),
        sample(QStringLiteral("notes.txt")), sample(QStringLiteral("Holiday.jpeg"), QColor(40, 160, 60))});
    auto tab = body();
    const QImage image = renderToPng(*tab, QStringLiteral("tray-chips"), Qt::black);
    FilesTrayZone &zone = tab->zone();
    // pictureOf() below indexes chips 0 to 2, so a wrong count has to stop the test.
    ASSERT_EQ(zone.chips().size(), 3);
    EXPECT_TRUE(zone.airDropButton()->isVisible());
    EXPECT_TRUE(zone.trashButton()->isVisible());

    const qreal thumb = FilesTrayZone::thumbFor(zone.contentsRect().height());
    // A chip gives its picture's place in its own coordinates; moving it by the chip's origin
    // within the tab makes it match a render of the whole tab. The chip is looked up at each call,
    // so the lambda stays right after the items are set again.
    const auto pictureOf = [&](int i) {
        TrayChip *chip = zone.chips()[i];
        return chip->pictureRect().translated(chip->mapTo(tab.get(), QPoint()));
    };
    EXPECT_EQ(pictureOf(0).width(), thumb);
    EXPECT_LT(pictureOf(0).right(), pictureOf(1).left()) << "newest on the left";
    // The inset of 6 on each side leaves the picture's edge out of the count. A picture of side
    // 58, for example, still has 46 x 46 = 2116 square points to count in.
    EXPECT_GT(countNear(image, pictureOf(0).adjusted(6, 6, -6, -6), QColor(220, 40, 40)), 1000);
    // The area isn't inset here, so a red pixel at the placeholder's very edge would fail too.
    EXPECT_EQ(countNear(image, pictureOf(1), QColor(220, 40, 40)), 0) << "the placeholder, not a picture";
    EXPECT_GT(countNear(image, pictureOf(2).adjusted(6, 6, -6, -6), QColor(40, 160, 60)), 1000);

    // A thumbnail arriving replaces the placeholder without moving the chip.
    const QPoint before = zone.chips()[1]->pos();
    // The copied list keeps the ids and the order, so the two setItems() calls differ in one
    // thumbnail and nothing else.
    QList<TrayItem> items = tray().items();
    QImage blue(64, 64, QImage::Format_RGB32);
    blue.fill(QColor(30, 60, 230));
    items[1].thumbnail = std::make_shared<const QImage>(blue);
    tray().setItems(items);
    EXPECT_EQ(zone.chips()[1]->pos(), before);
    const QImage after = renderToPng(*tab, QStringLiteral("tray-chips-thumbnail-arrived"), Qt::black);
    EXPECT_GT(countNear(after, pictureOf(1).adjusted(6, 6, -6, -6), QColor(30, 60, 230)), 1000);
}

TEST_F(TrayViews, AHoveredChipShowsItsRemoveButtonPastTheCorner)
{
    ScopedRenderMode render;
    tray().setItems({sample(QStringLiteral("a.png"), QColor(220, 40, 40)), sample(QStringLiteral("b.txt"))});
    auto tab = body();
    TrayChip &chip = *tab->zone().chips()[0];
    // isVisibleTo() asks whether the button would show if the chip did, which works although the
    // tab isn't on screen.
    EXPECT_FALSE(chip.removeButton()->isVisibleTo(&chip));
    hover(chip, true);
    ASSERT_TRUE(chip.removeButton()->isVisibleTo(&chip));
    const QRect button = chip.removeButton()->geometry();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge: a button at x 40 and
    // 18 wide has right() 57 and its edge at 58. The tolerance of 1 allows for rounding to whole
    // coordinates.
    EXPECT_NEAR(button.right() + 1, chip.pictureRect().right() + TrayChip::kRemoveOffsetPt, 1);
    EXPECT_NEAR(button.top(), chip.pictureRect().top() - TrayChip::kRemoveOffsetPt, 1);
    renderToPng(*tab, QStringLiteral("tray-chip-hovered"), Qt::black);

    // The click takes this chip's item out of the tray, so `chip` must not be used from here on.
    click(*chip.removeButton());
    ASSERT_EQ(tray().items().size(), 1);
    EXPECT_EQ(tray().items()[0].fileName(), "b.txt");
    // The item leaves the list although its file is left alone; the single log line shows that the
    // deletion was declined once.
    EXPECT_EQ(log.filter(QStringLiteral("lies outside the tray folder")).size(), 1) << "a sample is never deleted";
}

TEST_F(TrayViews, TheRemoveButtonGrowsInAndShrinksAwayWithTheHover)
{
    tray().setItems({sample(QStringLiteral("a.png"))});
    auto tab = body();
    tab->show();
    TrayChip &chip = *tab->zone().chips()[0];
    hover(chip, true);
    EXPECT_TRUE(chip.removeButton()->isVisibleTo(&chip));
    // A full kHoverMs lets the button finish growing, so the shrinking below starts from full
    // size. The clock is moved by hand and nothing waits in real time.
    clock().advance(TrayChip::kHoverMs);
    hover(chip, false);
    clock().advance(TrayChip::kHoverMs / 2);
    EXPECT_TRUE(chip.removeButton()->isVisibleTo(&chip)) << "still shrinking";
    // With the half before it, one and a half times kHoverMs has passed since the pointer left,
    // which is past the end of the shrinking.
    clock().advance(TrayChip::kHoverMs);
    EXPECT_FALSE(chip.removeButton()->isVisibleTo(&chip));
}

TEST_F(TrayViews, ADragWithAFileLightsTheZoneAndTheDropAddsIt)
{
    auto tab = body();
    tab->show();
    FilesTrayZone &zone = tab->zone();
    // The file has to exist, because the drop copies it into the tray's folder, as the last check
    // on it shows.
    QFile file(m_home.file(QStringLiteral("dropped.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file.fileName())});
    const QPointF middle = QRectF(zone.rect()).center();
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // The event goes straight to the zone, without a real drag from the window system. `mime` is a
    // local that outlives the events pointing to it.
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isTargeted());
    // Moves past the fade, so the render shows the border in its final colour.
    clock().advance(FilesTrayZone::kTargetMs);
    const QImage lit = renderToPng(*tab, QStringLiteral("tray-zone-targeted"), Qt::black);
    // The dashed border turns tray blue along the top edge.
    EXPECT_GT(countNear(lit, QRectF(30, 0, zone.width() - 60, 2), QColor(36, 122, 255)), 20);

    QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(zone.isTargeted());
    // Files are added in the background, and a chip may appear before the work is over. Waiting
    // for both makes the list and the copied file ready to check.
    ASSERT_TRUE(waitUntil([&] { return zone.chips().size() == 1 && !tray().isAdding(); }));
    EXPECT_EQ(tray().items()[0].fileName(), "dropped.txt");
    EXPECT_TRUE(QFile::exists(tray().storagePath() + QStringLiteral("/dropped.txt")));

    // The pill takes no drops: a drag over it is refused, and the zone is not lit.
    QDragMoveEvent overPill(zone.airDropButton()->geometry().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &overPill);
    EXPECT_FALSE(overPill.isAccepted());
    EXPECT_FALSE(zone.isTargeted());
}

TEST_F(TrayViews, APictureIsKeptWhileATrayTabShowsItAndMadeAgainWhenOneOpens)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(220, 40, 40));
    const QString path = m_home.file(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(path));
    // The tab has to exist before the file is added, since pictures are kept while a tab is there.
    // It isn't shown at this point: being built is enough.
    auto tab = body();
    bool finished = false;
    QObject::connect(&tray(), &TrayController::addFinished, [&] { finished = true; });
    tray().add({QUrl::fromLocalFile(path)});
    // The end of the adding and the end of the thumbnail work are separate, so the test waits for
    // both.
    ASSERT_TRUE(waitUntil([&] { return finished && !tray().isMakingThumbnails(); }));
    ASSERT_NE(tray().items()[0].thumbnail, nullptr);

    tab.reset(); // the tray closes
    // Checked with no wait: closing the last tab drops the picture at once, while the item itself
    // stays in the tray.
    EXPECT_EQ(tray().items()[0].thumbnail, nullptr);

    tab = body();
    // Opening a tab starts the work again by itself, without another add(), and the picture
    // arrives later.
    ASSERT_TRUE(waitUntil([&] { return tray().items()[0].thumbnail != nullptr; }));
    const QImage shown = renderToPng(*tab, QStringLiteral("tray-chip-picture-made-again"), Qt::black);
    TrayChip *chip = tab->zone().chips()[0];
    const QRectF area = chip->pictureRect().translated(chip->mapTo(tab.get(), QPoint()));
    EXPECT_GT(countNear(shown, area.adjusted(6, 6, -6, -6), QColor(220, 40, 40)), 1000);
}

TEST_F(TrayViews, TheSharePillIsDisabledAndSaysWhyUnlessTheSystemCanShare)
{
    ScopedRenderMode render;
    tray().setItems({sample(QStringLiteral("a.png"), QColor(220, 40, 40))});
    auto tab = body();
    AirDropButton &pill = *tab->zone().airDropButton();
    EXPECT_FALSE(pill.isEnabled());
    EXPECT_EQ(pill.toolTip(), "Sharing to nearby devices is not available on this system");
    EXPECT_EQ(pill.accessibleName(), "Share");
    EXPECT_FALSE(pill.acceptDrops());
    const QImage image = renderToPng(pill, QStringLiteral("tray-share-pill-disabled"), Qt::black);
    EXPECT_EQ(countNear(image, QRectF(pill.rect()), QColor(61, 148, 255)), 0) << "no blue on a disabled pill";
    EXPECT_DOUBLE_EQ(pill.fillOpacity(), AirDropButton::kRestFill);
    click(pill);
    EXPECT_TRUE(log.isEmpty()) << "a disabled pill does nothing";
    EXPECT_EQ(tray().items().size(), 1);

    // Where the system can share, the same pill is lit and sends the whole tray.
    auto fake = std::make_unique<FakeShareService>();
    // The reference is taken before the service is moved into the platform, which owns it from
    // then on; `fake` is null after the move.
    const FakeShareService &share = *fake;
    Platform::shared().install<ShareService>(std::move(fake));
    // Items are set again after the service is installed and before the pill is checked, so the
    // test says nothing about the pill's state between the two steps.
    tray().setItems({sample(QStringLiteral("b.png"), QColor(220, 40, 40))});
    EXPECT_TRUE(pill.isEnabled());
    EXPECT_TRUE(pill.toolTip().isEmpty());
    const QImage lit = renderToPng(pill, QStringLiteral("tray-share-pill"), Qt::black);
    EXPECT_GT(countNear(lit, QRectF(pill.rect()), QColor(61, 148, 255)), 30) << "the blue symbol and word";
    hover(pill, true);
    EXPECT_DOUBLE_EQ(pill.fillOpacity(), 1);
    click(pill);
    EXPECT_EQ(share.sent.size(), 1);
}

TEST_F(TrayViews, TheChipMenuShowsInFolderAndItsShareEntryIsOffWithTheReason)
{
    tray().setItems({sample(QStringLiteral("a.png"))});
    auto tab = body();
    // Made without a parent, the menu belongs to the caller, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(tab->zone().chips()[0]->makeMenu(nullptr));
    QStringList entries;
    // Separators are written as a dash so that the comparison also fixes their place. It fixes
    // Share at index 2 as well, which the checks below rely on.
    for (const QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(entries, (QStringList {"Open", "Show in Folder", "Share", "—", "Remove"}));
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_EQ(menu->actions()[2]->toolTip(), "Sharing to nearby devices is not available on this system");
    // QMenu doesn't show its actions' tooltips unless told to, so without this the reason would be
    // set but not seen.
    EXPECT_TRUE(menu->toolTipsVisible());

    Platform::shared().install<ShareService>(std::make_unique<FakeShareService>());
    // A second menu is made because the check is on what makeMenu() decides at the time of the
    // call, not on a menu already open.
    std::unique_ptr<QMenu> withSharing(tab->zone().chips()[0]->makeMenu(nullptr));
    EXPECT_TRUE(withSharing->actions()[2]->isEnabled());
}

TEST_F(TrayViews, AFullTrayMakesOnlyTheChipsInViewAndAPlainWheelReachesTheLast)
{
    constexpr int kItems = 2000;
    QList<TrayItem> items;
    for (int i = 0; i < kItems; ++i)
        items << sample(QStringLiteral("file-%1.txt").arg(i));
    auto tab = shownBody(items);
    FilesTrayZone &zone = tab->zone();
    QScrollArea *area = zone.scrollView()->scrollArea();
    ASSERT_TRUE(area);
    // The number of chips at the start of the row is kept as the measure for the number at its
    // end.
    const int made = int(zone.chips().size());
    EXPECT_GT(made, 3);
    EXPECT_LT(made, 40) << "only the chips in and near the view";
    EXPECT_EQ(zone.chips().first()->item().id, items.first().id);

    // Wheels that reach the tab would go on to the notch, which takes them for swipes.
    int passedOn = 0;
    EventCounter counter(QEvent::Wheel, [&] { ++passedOn; });
    // An ignored wheel event is passed by Qt from the viewport up through its parents, so the tab
    // sees just those the list didn't take.
    tab->installEventFilter(&counter);
    const auto turn = [&](QPoint angle) {
        // A plain mouse wheel: an empty pixel delta, no scroll phase, and an angle of which 120 is
        // one notch.
        QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), angle,
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &wheel);
    };
    QScrollBar *bar = area->horizontalScrollBar();
    int steps = 0;
    // The limit of 100 * 2000 = 200,000 turns ends the loop if the bar gets stuck, so the check
    // after it fails instead of the test hanging.
    while (bar->value() < bar->maximum() && steps < 100 * kItems) {
        turn(QPoint(0, -120));
        ++steps;
    }
    ASSERT_EQ(bar->value(), bar->maximum()) << "a vertical wheel scrolls the row to its end";
    EXPECT_LE(zone.chips().size(), 2 * made) << "chips behind the view are let go";
    TrayChip *last = zone.chips().last();
    EXPECT_EQ(last->item().id, items.last().id);
    // Right edge within the viewport and, below, left edge not before it: the last chip is wholly
    // in view, not just made.
    EXPECT_LE(last->mapTo(area->viewport(), QPoint(last->width(), 0)).x(), area->viewport()->width());
    EXPECT_GE(last->mapTo(area->viewport(), QPoint()).x(), 0);

    // At the end, and with nothing left to scroll, the list keeps the wheel.
    for (const QPoint angle : {QPoint(0, -120), QPoint(-120, 0), QPoint(0, 120)})
        turn(angle);
    // The count runs from before the first turn, so it covers the whole way along the row as well
    // as the extra turns at its end. The last of those goes backwards, which is why the bar has
    // left its maximum.
    EXPECT_EQ(passedOn, 0);
    EXPECT_LT(bar->value(), bar->maximum()) << "and turning back scrolls back";
}

TEST_F(TrayViews, AFullTrayOfPicturesMakesAndKeepsThemOnlyNearTheView)
{
    constexpr int kItems = 2000;
    QList<TrayItem> items;
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(QColor(220, 40, 40));
    for (int i = 0; i < kItems; ++i) {
        const QString path = m_home.file(QStringLiteral("photo-%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        // Real files this time, as the pictures have to be made from disk; the thumbnail starts
        // out null.
        items << TrayItem {QUuid::createUuid(), QUrl::fromLocalFile(path), nullptr};
    }
    auto tab = shownBody(items);
    FilesTrayZone &zone = tab->zone();
    QScrollArea *area = zone.scrollView()->scrollArea();
    ASSERT_TRUE(area);
    QScrollBar *bar = area->horizontalScrollBar();
    // The zone also has chips just outside the view. Mapping each one to the viewport keeps those
    // that at least partly show.
    const auto inView = [&] {
        QList<TrayChip *> shown;
        for (TrayChip *chip : zone.chips()) {
            if (QRect(chip->mapTo(area->viewport(), QPoint()), chip->size()).intersects(area->viewport()->rect()))
                shown << chip;
        }
        return shown;
    };
    const auto pictured = [&](const QList<TrayChip *> &chips) {
        // all_of() is true for an empty list, so without the first test a wait could succeed
        // before there is a chip.
        return !chips.isEmpty() && std::all_of(chips.cbegin(), chips.cend(), [](const TrayChip *chip) {
            return chip->item().thumbnail != nullptr;
        });
    };
    // Counts over the whole tray, not over the chips, so pictures left on items scrolled out of
    // view are found.
    const auto held = [&] {
        return std::count_if(tray().items().cbegin(), tray().items().cend(),
            [](const TrayItem &item) { return item.thumbnail != nullptr; });
    };
    // Room for twice the chips at the start, plus one and a half times the allowance for items not
    // shown. With 12 chips and an allowance of 100 this would be 24 + 150 = 174, far below the
    // 2000 items.
    const qsizetype bound = 2 * zone.chips().size() + TrayController::kKeptUnshown * 3 / 2;

    // A view at a time from the first chip to the last: the chips in view get their pictures,
    // and what is held stays within a few screenfuls.
    qsizetype most = 0;
    for (;;) {
        ASSERT_TRUE(waitUntil([&] { return pictured(inView()) && !tray().isMakingThumbnails(); })) << bar->value();
        most = std::max(most, held());
        // The end is tested after the wait, so the last view is checked too. setValue() stops at
        // the maximum, so the final, shorter step still lands there and the loop ends.
        if (bar->value() == bar->maximum())
            break;
        bar->setValue(bar->value() + area->viewport()->width());
    }
    EXPECT_EQ(zone.chips().last()->item().id, items.last().id);
    EXPECT_LE(most, bound);
    // The lower limit: a tray that stayed under the bound by dropping nearly everything would fail
    // here.
    EXPECT_GT(held(), zone.chips().size() / 2);

    // Scrolling back a few views finds the pictures still there: nothing blinks.
    bar->setValue(bar->value() - 3 * area->viewport()->width());
    // No wait on purpose: the pictures must be there right after the jump, not made again.
    EXPECT_TRUE(pictured(inView()));

    // A fast scroll back to the start keeps no more on the way.
    for (int value = bar->value(); value > 0; value -= area->viewport()->width() / 2)
        bar->setValue(value);
    // The loop stops before it sets 0: from 100 with steps of 210 the next value is -110, which
    // ends it. The start is therefore set by itself.
    bar->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return pictured(inView()) && !tray().isMakingThumbnails(); }));
    // Lets work still queued run before the pictures held are counted.
    QCoreApplication::processEvents();
    EXPECT_LE(held(), bound);

    tab.reset(); // the tray closes
    EXPECT_EQ(held(), 0);
}

TEST_F(TrayViews, ADropOfThousandsOfPicturesOnTheOpenTrayMakesThumbnailsOnlyForTheChipsItShowsAtTheEnd)
{
    constexpr int kPictures = 2000;
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 40));
    QList<QUrl> dropped;
    // QImage::save() doesn't create folders, so this one has to exist first.
    QDir().mkpath(m_home.file(QStringLiteral("drop")));
    for (int i = 0; i < kPictures; ++i) {
        const QString path = m_home.file(QStringLiteral("drop/photo-%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        dropped << QUrl::fromLocalFile(path);
    }
    // The tray is open and empty before the drop, so each batch arrives under a live view.
    auto tab = shownBody({});
    FilesTrayZone &zone = tab->zone();
    bool finished = false;
    const QMetaObject::Connection told
        = QObject::connect(&tray(), &TrayController::addFinished, [&] { finished = true; });
    tray().add(dropped);
    // The batches land as time goes on, each publishing the newest files into view.
    int batches = 0;
    ASSERT_TRUE(waitUntil([&] {
        // The clock moves inside the condition, so each poll brings the next batch; moving it once
        // beforehand wouldn't carry the adding to its end.
        clock().advance(TrayController::kBatchMs);
        ++batches;
        return finished;
    }));
    // The lambda writes to the local `finished`, so the connection is cut once the wait is over.
    QObject::disconnect(told);
    ASSERT_EQ(tray().items().size(), kPictures);
    // The chips are fetched anew at each poll, since the zone may replace them as the batches
    // land.
    ASSERT_TRUE(waitUntil([&] {
        const QList<TrayChip *> chips = zone.chips();
        return !tray().isMakingThumbnails() && !chips.isEmpty()
            && std::all_of(chips.cbegin(), chips.cend(), [](const TrayChip *chip) { return chip->item().thumbnail; });
    }));
    // Each thumbnail made is stored in the desktop's cache, at two sizes.
    const QStringList made
        = QDir(m_home.file(QStringLiteral("cache/thumbnails/normal"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // One of the two size folders is counted, so a picture counts once. More files than chips
    // would mean work was spent on pictures that a later batch pushed out of view.
    EXPECT_LE(made.size(), zone.chips().size()) << batches << " batches";
    // An empty or wrong folder would satisfy the check above without proving anything.
    EXPECT_GT(made.size(), 0);
}

TEST_F(TrayViews, TheTrashButtonEmptiesTheTrayAndTheHintReturns)
{
    tray().setItems({sample(QStringLiteral("a.png")), sample(QStringLiteral("b.png"))});
    auto tab = body();
    // On screen, the trash button can be hidden only by the tray being empty, which gives the last
    // check its meaning.
    tab->show();
    FilesTrayZone &zone = tab->zone();
    EXPECT_EQ(zone.trashButton()->toolTip(), "Empty the tray");
    click(*zone.trashButton());
    EXPECT_TRUE(tray().items().isEmpty());
    EXPECT_TRUE(zone.chips().isEmpty());
    EXPECT_FALSE(zone.trashButton()->isVisible());
}
