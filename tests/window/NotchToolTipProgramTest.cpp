// The real program under a private X server: the notch never takes the keyboard on hover, so it
// is never the active window there; its tooltips still show when the pointer rests on a control,
// without a click into the notch first.
#include "ProgramDriver.h"

namespace {

class NotchToolTipProgram : public ProgramDriver
{
protected:
    // The program's windows on the screen now, each with its place and size.
    QList<QRect> shownWindows()
    {
        QByteArray ids;
        if (xvfb.run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                    QStringLiteral("^quillbeam$")},
                &ids)
            != 0)
            return {};
        QList<QRect> windows;
        static const QRegularExpression geometry(
            QStringLiteral("Position: (-?\\d+),(-?\\d+).*\\n\\s*Geometry: (\\d+)x(\\d+)"));
        for (const QByteArray &id : ids.split('\n')) {
            QByteArray output;
            if (id.trimmed().isEmpty()
                || xvfb.run(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.trimmed())}, &output)
                    != 0)
                continue;
            const auto match = geometry.match(QString::fromUtf8(output));
            if (match.hasMatch())
                windows << QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                    match.captured(4).toInt());
        }
        return windows;
    }

    static std::string describe(const QList<QRect> &windows)
    {
        QStringList lines;
        for (const QRect &window : windows)
            lines << QStringLiteral("%1,%2 %3x%4")
                         .arg(window.x())
                         .arg(window.y())
                         .arg(window.width())
                         .arg(window.height());
        return lines.join(QStringLiteral("; ")).toStdString();
    }

    // A small window of ours just below `pointer` and reaching it sideways, where a tooltip is
    // placed (to the pointer's left when the screen's edge is near).
    std::optional<QRect> toolTipBelow(QPoint pointer)
    {
        for (const QRect &window : shownWindows()) {
            const int below = window.top() - pointer.y();
            if (window.width() < 800 && window.height() < 120 && below >= 0 && below < 48
                && window.left() <= pointer.x() + 40 && window.right() >= pointer.x() - 40)
                return window;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(NotchToolTipProgram, TheSharePillSaysWhyItIsOffOnHoverAloneWithoutAClickIntoTheNotch)
{
    // A file in the tray, so its header shows the pill.
    const QString tray = home() + QStringLiteral("/data/quillbeam/Tray");
    ASSERT_TRUE(QDir().mkpath(tray));
    QFile note(tray + QStringLiteral("/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("a note") > 0);
    note.close();
    ASSERT_NO_FATAL_FAILURE(start());
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    send(QStringLiteral("open-tray"));
    // The nook springs open around content already in its place: the pill is over the notch,
    // and so hovered, only once the panel reaches past it.
    std::optional<QRectF> pill;
    ASSERT_TRUE(waitUntil([&] {
        const QList<Placed> placed = views();
        pill = find(placed, QStringLiteral("AirDropButton"));
        const std::optional<QRectF> panel = find(placed, QStringLiteral("NotchPanel"));
        return pill && panel && panel->contains(*pill);
    })) << program.log().toStdString();

    // Onto the pill as a hand arrives, a few pixels a frame, and no button pressed.
    const QPoint onPill = pill->center().toPoint();
    QStringList moves;
    for (int step = 8; step >= 0; --step)
        moves << QStringLiteral("mousemove") << QString::number(onPill.x() - step) << QString::number(onPill.y())
              << QStringLiteral("sleep") << QStringLiteral("0.05");
    ASSERT_TRUE(xdotool(moves));
    std::optional<QRect> tip;
    const bool shown = waitUntil([&] {
        tip = toolTipBelow(onPill);
        return tip.has_value();
    });
    if (!shown)
        keep(screenshot(), QStringLiteral("share-pill-no-tooltip"));
    ASSERT_TRUE(shown) << "no tooltip under the pill at " << onPill.x() << "," << onPill.y()
                       << "; the program's windows: " << describe(shownWindows());
    keep(screenshot().copy(tip->adjusted(-200, -60, 200, 20)), QStringLiteral("share-pill-tooltip"));
}
