// What the largest preferences file the program reads costs it at start, read as the program
// reads it (the file, then the note, the clipboard history and the to-dos from it): time, and
// the resident peak the reading adds; and what the Nook's note costs to open at its limit and at
// the size a file could hold before there was one.
#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/Paths.h"
#include "core/StoredJson.h"
#include "services/ClipboardEntry.h"
#include "services/NotesController.h"
#include "services/TodoItem.h"
#include "views/kit/Typeface.h"
#include "views/widgets/NookTextField.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double peakResidentMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// How far `work` raises the resident peak, measured in a child of its own.
double peakGrowthMiB(const std::function<void()> &work)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    ::malloc_trim(0);
    const pid_t child = ::fork();
    if (child == 0) {
        const double before = peakResidentMiB();
        work();
        const double growth = peakResidentMiB() - before;
        (void)!::write(ends[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(ends[1]);
    double growth = -1;
    if (child < 0 || ::read(ends[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(ends[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return growth;
}

enum class Shape { clipboardText, tinyArrays, note };

// A file just under 16 MiB whose bulk is one value:
//   clipboardText: a clipboard history stored as text, of 16 KiB clips (each cut as it is read);
//   tinyArrays: a to-do list stored as text holding millions of empty arrays;
//   note: the scratch note itself.
void writeFile(const QString &path, Shape shape)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"({"hideSystemHUD":true,"hoverDelay":0.3,"showClipboard":true,)");
    const qint64 room = Defaults::kMaxFileBytes - 200'000;
    switch (shape) {
    case Shape::clipboardText: {
        const QByteArray clip = R"({\"id\":\"0A1B2C3D-0000-4000-8000-000000000000\",\"text\":\")"
            + QByteArray("lorem ipsum dolor sit amet ").repeated(600) + R"(\",\"copiedAt\":788918400.5},)";
        file.write(R"("clipboardHistory":"[)");
        while (file.size() + clip.size() < room)
            file.write(clip);
        file.write(R"({\"id\":\"0A1B2C3D-0000-4000-8000-000000000001\",\"text\":\"last\",\"copiedAt\":1.0}]"})");
        break;
    }
    case Shape::tinyArrays:
        file.write(R"("todoItems":"[)");
        while (file.size() < room)
            file.write(QByteArray("[],").repeated(10'000));
        file.write(R"([]]"})");
        break;
    case Shape::note:
        file.write(R"("scratchNote":")");
        while (file.size() < room)
            file.write(QByteArray("a note that goes on ").repeated(1'000));
        file.write(R"("})");
        break;
    }
}

// What the program's start does with the file: the store reads it, then the note, the history
// and the to-dos are taken from it.
void readAsTheProgramDoes()
{
    Defaults::resetStandardForTesting();
    const Defaults &store = Defaults::standard();
    const QJsonValue note = store.storedValue(QString::fromLatin1(NotesController::kKey));
    benchmark::DoNotOptimize(Graphemes::within(note.toString(), NotesController::kMaxLength));
    StoredJsonArray history(QStringLiteral("clipboardHistory"));
    benchmark::DoNotOptimize(history.load<ClipboardEntry>(&ClipboardEntry::read));
    StoredJsonArray todos(QStringLiteral("todoItems"));
    benchmark::DoNotOptimize(todos.load<TodoItem>(&TodoItem::read));
}

} // namespace

static void LargestFileReadAtStart(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // A list that does not read whole is kept in the data folder: this run's own.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString path = Paths::preferencesFile();
    (void)Paths::ensurePrivateDir(QFileInfo(path).absolutePath());
    writeFile(path, Shape(state.range(0)));
    for (auto _ : state)
        readAsTheProgramDoes();
    state.counters["file_MiB"] = double(QFile(path).size()) / kMiB;
    state.counters["peak_growth_MiB"] = peakGrowthMiB(readAsTheProgramDoes);
    Defaults::resetStandardForTesting();
}
BENCHMARK(LargestFileReadAtStart)
    ->Arg(int(Shape::clipboardText))
    ->Arg(int(Shape::tinyArrays))
    ->Arg(int(Shape::note))
    ->Unit(benchmark::kMillisecond);

// The note's editor made, given the note, laid out and drawn, as each opening of the Nook does:
// at the note's limit, one line or many, and at 16 MiB, the most a file could hold.
static void NoteOpening(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    const bool lines = state.range(1) == 1;
    const QString unit = lines ? QStringLiteral("a line of a long note\n") : QStringLiteral("one long paragraph ");
    const QString text = unit.repeated(length / unit.size() + 1).left(length);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(230, 117);
    for (auto _ : state) {
        QPlainTextEdit *editor = NookTextField::textEdit(Typeface::text(12), Qt::white, &window);
        editor->setGeometry(6, 4, 218, 93);
        editor->setPlainText(text);
        window.show();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        benchmark::DoNotOptimize(Graphemes::count(text));
        window.hide();
        delete editor;
    }
    state.counters["characters"] = double(length);
}
BENCHMARK(NoteOpening)
    ->Args({NotesController::kMaxLength, 0})
    ->Args({NotesController::kMaxLength, 1})
    ->Args({16 * 1024 * 1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
