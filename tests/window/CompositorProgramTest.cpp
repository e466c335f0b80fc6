// The real program under a private X server while a compositor starts, played by the test: it
// first takes the _NET_WM_CM_S0 selection, as a compositor announces itself, and only later
// redirects the windows for its own drawing. The panel stays cut to the notch in between
// (given back its whole shape then, the strip would show black), and gets it back once taken
// over.
#include "ProgramDriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

namespace {

class CompositorProgram : public ProgramDriver
{
protected:
    ~CompositorProgram() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The box of the panel's bounding shape as the server holds it.
    std::optional<QRect> panelShape()
    {
        QByteArray ids;
        xvfb.run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Quillbeam notch")}, &ids);
        const Window panel = Window(ids.trimmed().split('\n').first().toULong());
        if (!panel)
            return std::nullopt;
        int count = 0, ordering = 0;
        XRectangle *rects = XShapeGetRectangles(m_display, panel, ShapeBounding, &count, &ordering);
        QRect box;
        for (int i = 0; i < count; ++i)
            box |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects)
            XFree(rects);
        return box;
    }

    Display *m_display = nullptr;
};

} // namespace

TEST_F(CompositorProgram, ThePanelStaysCutUntilTheAnnouncedCompositorHasTakenItOver)
{
    ASSERT_NO_FATAL_FAILURE(start());
    m_display = XOpenDisplay(xvfb.display().toLatin1().constData());
    ASSERT_TRUE(m_display);
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XCompositeQueryExtension(m_display, &eventBase, &errorBase)) << "the server has no Composite";
    std::optional<QRect> shape;
    ASSERT_TRUE(waitUntil([&] { return (shape = panelShape()) && shape->width() > 0 && shape->width() < 600; }))
        << "without a compositor the panel is cut to the notch";

    // Announced: the selection taken, no window redirected yet.
    program.forgetLog();
    const Window owner = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(m_display, False);
    ASSERT_TRUE(program.logged("the cut stays until it takes the panel over")) << program.log().toStdString();
    // Polls go by (the pointer moves, so the poll does not rest): the panel is still cut.
    for (int x : {300, 340, 380, 420})
        ASSERT_TRUE(pointTo(QPoint(x, 700)));
    ASSERT_TRUE(xdotool({QStringLiteral("sleep"), QStringLiteral("0.5")}));
    shape = panelShape();
    ASSERT_TRUE(shape);
    EXPECT_LT(shape->width(), 600) << "given back its whole shape before the compositor draws it";
    EXPECT_FALSE(program.log().contains("took the panel over"));

    // Taken over: every top-level window redirected for the compositor's own drawing.
    XCompositeRedirectSubwindows(m_display, DefaultRootWindow(m_display), CompositeRedirectManual);
    XSync(m_display, False);
    ASSERT_TRUE(program.logged("the compositor took the panel over")) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return (shape = panelShape()) && shape->width() >= kScreenWidth; }))
        << shape.value_or(QRect()).width();
}
