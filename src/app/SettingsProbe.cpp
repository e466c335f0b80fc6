/*
 * Measures the settings window as text: its frame and size limits, then the tree of widgets in and
 * around its content. run() shows the window and returns; a timer on the event loop waits out the
 * settle time, then prints what report() gathered, hides the window and calls the completion.
 * report() hands one list of lines to two recursive walks, which append in parent-before-child
 * order. The titlebar walk starts at the content's parent and turns back at the settings view,
 * which the content walk covers from the content down.
 */
#include "app/SettingsProbe.h"

#include "core/RenderMode.h"
#include "services/Settings.h"
#include "views/settings/SettingsView.h"
#include "window/SettingsPanelWindow.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace SettingsProbe {
namespace {

// The limits are tested after a view's own line and with >, so a walk still reaches one level past
// the number: titlebar views at depth 10 and content views at depth 26 are looked at, but their
// children are not.
constexpr int kTitlebarDepthLimit = 9;
constexpr int kContentDepthLimit = 25;
// Depths 0, 1 and 2 get a line whatever the class, so the content report has its outer frame even
// when no name there matches a word.
constexpr int kAlwaysShownDepth = 2;
constexpr double kUnlimited = 1e30;

// Built once, on the first call, and returned by reference. The words are matched as parts of a
// class name, so "Scroll" covers QScrollArea and "Button" covers QPushButton.
const QStringList &interestingWords()
{
    static const QStringList words {QStringLiteral("Split"), QStringLiteral("Scroll"), QStringLiteral("TableView"),
        QStringLiteral("OutlineView"), QStringLiteral("Text"), QStringLiteral("VisualEffect"),
        QStringLiteral("Titlebar"), QStringLiteral("Toolbar"), QStringLiteral("Sidebar"), QStringLiteral("Clip"),
        QStringLiteral("Button"), QStringLiteral("Slider"), QStringLiteral("Switch"), QStringLiteral("Stepper"),
        QStringLiteral("Field"), QStringLiteral("Popup"), QStringLiteral("Progress")};
    return words;
}

// Fixed notation with no decimals rounds and keeps large values out of exponent form: 391.6 gives
// "392".
QString whole(double value)
{
    return QString::number(value, 'f', 0);
}

// A view at 12,8 that is 300 wide and 40 high prints "(12,8 300x40)".
QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(whole(rect.x()), whole(rect.y()), whole(rect.width()), whole(rect.height()));
}

// The name comes from the meta-object, so a subclass without Q_OBJECT shows up under its nearest
// base class that has one.
QString className(const QWidget &view)
{
    return QString::fromLatin1(view.metaObject()->className());
}

// The views inside this one, in order; other top-level windows are not part of it.
QList<QWidget *> subviews(const QWidget &view)
{
    QList<QWidget *> views;
    for (QWidget *child : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            views << child;
    }
    return views;
}

QString quotedLabel(const QString &text)
{
    return QStringLiteral("  \u201C") + text + QStringLiteral("\u201D");
}

} // namespace

QString sz(const QSizeF &size)
{
    // A widget whose maximum was never set has QWIDGETSIZE_MAX both ways and prints "infxinf"; one
    // limited in width alone to 820 prints "820xinf".
    const auto dimension = [](qreal value) {
        return value > kUnlimited || value >= QWIDGETSIZE_MAX ? QStringLiteral("inf") : whole(value);
    };
    return dimension(size.width()) + QLatin1Char('x') + dimension(size.height());
}

std::optional<QString> label(const QWidget &view)
{
    QString text;
    if (const auto *field = qobject_cast<const QLabel *>(&view))
        text = field->text();
    else if (const auto *edit = qobject_cast<const QLineEdit *>(&view))
        text = edit->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(&view))
        text = button->text();
    // Widgets of other kinds end up here with an empty text too, so the walks need just one test
    // for "nothing to quote".
    if (text.isEmpty())
        return std::nullopt;
    return text.left(kLabelLength);
}

bool interesting(const QString &className)
{
    for (const QString &word : interestingWords()) {
        if (className.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Views are visited before their children, and `origin` is passed by value, so siblings do not
// shift each other. A child at (10,5) in a parent whose summed origin is (100,40) is reported at
// (110,45).
void walkTitlebar(const QWidget &view, int depth, QPointF origin, QStringList &lines)
{
    const QString name = className(view);
    // The pane's own views are the content walk's.
    if (name.contains(QLatin1String("SettingsView")))
        return;
    // A window's position is on the screen; the walk's rectangles are inside the window.
    if (!view.isWindow())
        origin += view.pos();
    const QString rect = rectText(QRectF(origin, QSizeF(view.size())));
    const QString indent(depth * 2, QLatin1Char(' '));
    // Text earns a line under any class name; without text the name must contain "titlebar" or
    // "toolbar". A view that gets no line is still searched for children that do.
    if (const auto text = label(view))
        lines << indent + name + QLatin1Char(' ') + rect + quotedLabel(*text);
    else if (name.contains(QLatin1String("titlebar"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("toolbar"), Qt::CaseInsensitive))
        lines << indent + name + QLatin1Char(' ') + rect;
    if (depth > kTitlebarDepthLimit)
        return;
    for (const QWidget *child : subviews(view))
        walkTitlebar(*child, depth + 1, origin, lines);
}

void walk(const QWidget &view, int depth, QPointF origin, QStringList &lines)
{
    const QString name = className(view);
    if (!view.isWindow())
        origin += view.pos();
    // A view left out keeps its depth for its children, so a jump of more than two spaces in the
    // indentation means that levels in between were skipped.
    if (interesting(name) || depth <= kAlwaysShownDepth) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + name + QLatin1Char(' ')
            + rectText(QRectF(origin, QSizeF(view.size())));
        if (const auto text = label(view))
            line += quotedLabel(*text);
        lines << line;
    }
    if (depth > kContentDepthLimit)
        return;
    for (const QWidget *child : subviews(view))
        walk(*child, depth + 1, origin, lines);
}

// Reads the window as it stands, so it should be called once the window has had time to lay out.
// Without a content view the frame line reads "(0,0 0x0)" and both walks are left out.
QStringList report(const SettingsPanelWindow &window, SettingsPane pane)
{
    // The window is its own content: the frame around it is the window manager's.
    const QWidget *content = window.view();
    QStringList lines;
    lines << QStringLiteral("=== settings pane: ") + pane.rawValue() + QStringLiteral(" ===");
    lines << QStringLiteral("window frame       ") + rectText(window.frameGeometry());
    lines << QStringLiteral("content frame      ") + rectText(content ? QRectF(content->geometry()) : QRectF());
    // Linux windows have no toolbar of their own.
    lines << QStringLiteral("toolbar            none");
    lines << QStringLiteral("contentLayoutRect  ") + rectText(window.contentsRect());
    lines << QStringLiteral("contentMin/Max     ") + sz(window.minimumSize()) + QStringLiteral(" / ")
            + sz(window.maximumSize());
    lines << QStringLiteral("min/maxSize        ") + sz(window.minimumSize()) + QStringLiteral(" / ")
            + sz(window.maximumSize());
    lines << QStringLiteral("movableByBackground no");
    if (content && content->parentWidget()) {
        lines << QStringLiteral("--- titlebar ---");
        walkTitlebar(*content->parentWidget(), 0, QPointF(), lines);
    }
    if (content) {
        lines << QStringLiteral("--- content ---");
        // Carries out a layout that is still pending; otherwise the walk could read rectangles
        // from before the latest change.
        if (content->layout())
            content->layout()->activate();
        walk(*content, 0, QPointF(), lines);
    }
    lines << QStringLiteral("=== end ") + pane.rawValue() + QStringLiteral(" ===");
    return lines;
}

void run(SettingsPane pane, double width, ProbeOutput::Print print, std::function<void()> completion)
{
    // Both switches are set before the window is made, so its construction already runs under
    // them. Neither is set back here.
    RenderMode::isActive = true;
    Settings::setPersistenceSuspended(true);
    // Only hidden after the report, like a closed settings window; the process ends soon after.
    SettingsPanelWindow *window = SettingsPanelWindow::make(pane);
    // One rounded number serves both the pinned width and the resize, so the two cannot differ by
    // a fraction: 819.6 becomes 820 in both.
    const int points = qRound(width);
    window->setPinnedContentWidth(points);
    window->resize(points, 700);
    window->move(-8000, 0);
    window->show();

    // The event loop runs between the slices, so the window lays out and its views update.
    auto *slices = new QTimer(window);
    slices->setInterval(int(kSliceMs));
    // The time runs from here, and the lambda's copy keeps the same end. With 1500 ms and slices
    // of 50 ms the report comes at about the thirtieth tick.
    const QDeadlineTimer deadline(kSettleMs);
    const QPointer<SettingsPanelWindow> guard(window);
    QObject::connect(slices, &QTimer::timeout, window,
        [guard, slices, deadline, pane, print = std::move(print), completion = std::move(completion)] {
            if (!deadline.hasExpired())
                return;
            // Stopped before the report, so no later tick can print it again or call the
            // completion twice.
            slices->stop();
            for (const QString &line : report(*guard, pane))
                print(line);
            guard->hide();
            completion();
        });
    slices->start();
}

} // namespace SettingsProbe
