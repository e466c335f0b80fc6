// quillbeam-widgets: the now-playing and to-do desktop widgets, reading the files Quillbeam
// writes. The user starts it (menu or autostart); Quillbeam works without it.
//   quillbeam-widgets                               the widgets on the desktop
//   quillbeam-widgets --gallery [OUT.png]           the gallery (or its picture)
//   quillbeam-widgets --render KIND FAMILY OUT.png  one widget from the current files
#include "WidgetGallery.h"
#include "WidgetHost.h"
#include "WidgetPainter.h"
#include "core/WallClock.h"
#include "platform/QtCommandLine.h"

#include <QApplication>
#include <cstdio>

namespace {

constexpr auto kUsage
    = "usage: quillbeam-widgets [--gallery [OUT.png] | --render NowPlayingWidget|TodoWidget small|medium OUT.png]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int render(const QStringList &args)
{
    const auto kind = WidgetKinds::kindFromName(args.value(0));
    const auto family = WidgetKinds::familyFromName(args.value(1));
    const QDateTime now = WallClock::current();
    const QImage picture = *kind == WidgetKind::NowPlaying
        ? WidgetPainter::renderNowPlaying(*family, WidgetEntries::currentNowPlaying(now), now)
        : WidgetPainter::renderTodos(*family, WidgetEntries::currentTodos(now));
    if (!picture.save(args.value(2), "PNG")) {
        std::fprintf(stderr, "quillbeam-widgets: cannot write %s\n", qPrintable(args.value(2)));
        return 1;
    }
    return 0;
}

int gallery(const QString &out)
{
    WidgetGallery gallery;
    if (out.isEmpty()) {
        gallery.show();
        return QApplication::exec();
    }
    QImage picture(gallery.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    gallery.render(&picture);
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "quillbeam-widgets: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before Qt, which needs a display: the usage and a wrong command line need none, and
    // the pictures are drawn off screen when there is none.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const QStringList args = QtCommandLine::withoutQtOptions(raw).mid(1);
    if (args.value(0) == u"--help" || args.value(0) == u"-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool renders = args.value(0) == u"--render";
    const bool galleryPicture = args.value(0) == u"--gallery" && !args.value(1).isEmpty();
    const bool rightLine = renders
        ? args.size() == 4 && WidgetKinds::kindFromName(args.value(1)) && WidgetKinds::familyFromName(args.value(2))
            && !args.value(3).isEmpty()
        : args.isEmpty() || (args.value(0) == u"--gallery" && args.size() <= 2 && !args.value(1).startsWith(u'-'));
    if (!rightLine)
        return usage();
    // Qt starts on X, whatever platform the environment asks for; the pictures are drawn off
    // screen without one, the widgets themselves need it.
    QtCommandLine::PlatformStart platform(argc, argv,
        renders || galleryPicture ? QtCommandLine::PlatformStart::WithoutDisplay::offscreen
                                  : QtCommandLine::PlatformStart::WithoutDisplay::refuse);
    if (const QString why = platform.whyNot(); !why.isEmpty()) {
        std::fprintf(stderr, "quillbeam-widgets: no X display to show the widgets on (%s)\n", qPrintable(why));
        return 1;
    }
    if (const QString why = platform.offScreenBecause(); !why.isEmpty())
        std::fprintf(stderr, "quillbeam-widgets: %s; the picture is drawn off screen\n", qPrintable(why));

    QApplication app(argc, argv);
    platform.release();
    QApplication::setApplicationName(QStringLiteral("quillbeam-widgets"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillbeam Desktop Widgets"));
    if (renders)
        return render(args.mid(1));
    if (args.value(0) == u"--gallery")
        return gallery(args.value(1));

    WidgetHost host;
    host.show();
    return QApplication::exec();
}
