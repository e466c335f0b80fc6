// quillbeam-widgets: the now-playing and to-do desktop widgets, reading the files Quillbeam
// writes. The user starts it (menu or autostart); Quillbeam works without it.
//   quillbeam-widgets                               the widgets on the desktop
//   quillbeam-widgets --gallery [OUT.png]           the gallery (or its picture)
//   quillbeam-widgets --render KIND FAMILY OUT.png  one widget from the current files
#include "WidgetGallery.h"
#include "WidgetHost.h"
#include "WidgetPainter.h"
#include "core/WallClock.h"

#include <QApplication>
#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: quillbeam-widgets [--gallery [OUT.png] | --render NowPlayingWidget|TodoWidget small|medium OUT.png]\n");
    return 2;
}

int render(const QStringList &args)
{
    const auto kind = WidgetKinds::kindFromName(args.value(0));
    const auto family = WidgetKinds::familyFromName(args.value(1));
    if (!kind || !family || args.value(2).isEmpty())
        return usage();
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillbeam-widgets"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillbeam Desktop Widgets"));
    const QStringList args = QApplication::arguments().mid(1);
    if (args.value(0) == u"--render")
        return render(args.mid(1));
    if (args.value(0) == u"--gallery")
        return gallery(args.value(1));
    if (!args.isEmpty())
        return usage();

    WidgetHost host;
    host.show();
    return QApplication::exec();
}
