/*
 * Runs the Perl script as a child process on a given bus and turns its output into lines with
 * arrival times. The constructor only prepares program, arguments and environment; start()
 * launches them, and the tests then write commands and wait for lines or the exit. Output comes in
 * through a signal, so the list of lines grows only while Qt handles events or waits on the
 * process.
 */
#include "BridgeProcess.h"

#include "support/Wait.h"

namespace {

const QString kShareDir = QStringLiteral(QB_SHARE_DIR);

// perl keeps C code in the "C" numeric locale whatever LC_ALL says, so the comma
// locale is set from C, by a module loaded into the same perl just before the script.
const char kCommaLocaleLoader[] = R"(
use DynaLoader;
my ($module, $script) = splice(@ARGV, 0, 2);
my $handle = DynaLoader::dl_load_file($module, 0) or die DynaLoader::dl_error();
my $entry = DynaLoader::dl_find_symbol($handle, 'comma_locale_enter') or die "no entry\n";
&{DynaLoader::dl_install_xsub('main::comma_locale_enter', $entry)}();
$0 = $script;
do $script;
die $@ || $! || "script ended\n";
)";

} // namespace

BridgeProcess::BridgeProcess(const QString &busAddress, Locale locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited; only the bus is replaced, which keeps the bridge
    // away from the user's own session.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    const QString script = kShareDir + QStringLiteral("/tunewire.pl");
    const QString library = QStringLiteral(QB_BUILD_DIR "/lib/quillbeam/libtunewire.so");
    m_process.setProgram(QStringLiteral("/usr/bin/perl"));
    if (locale == Locale::CommaDecimal) {
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        // The loader takes the first two arguments, module and script, off the list. The library
        // is left as the only one, just as the script finds it when started directly.
        m_process.setArguments({QStringLiteral("-e"), QString::fromLatin1(kCommaLocaleLoader),
            QStringLiteral(QB_BUILD_DIR "/tests/comma-locale.so"), script, library});
    } else {
        m_process.setArguments({script, library});
    }
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

BridgeProcess::~BridgeProcess()
{
    endByClosingInput(m_process);
}

bool BridgeProcess::start()
{
    // Started before the process, so arrival times include the time perl needs to start.
    m_clock.start();
    m_process.start();
    return m_process.waitForStarted();
}

void BridgeProcess::send(const QByteArray &bytes)
{
    m_process.write(bytes);
    // QProcess only buffers a write; waiting pushes the bytes out without an event loop.
    m_process.waitForBytesWritten();
}

void BridgeProcess::closeInput()
{
    m_process.closeWriteChannel();
}

bool BridgeProcess::waitForLines(int count, int timeoutMs)
{
    // Stops early when the process ends, since no more lines can come. The count is then checked
    // again: a process that wrote enough lines before ending still counts as success.
    return waitUntil([&] { return m_lines.size() >= count || m_process.state() == QProcess::NotRunning; }, timeoutMs)
        && m_lines.size() >= count;
}

bool BridgeProcess::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

QByteArray BridgeProcess::standardError()
{
    // Reading empties the buffer of QProcess, so the text is collected to let repeated calls
    // return all of it.
    m_error += m_process.readAllStandardError();
    return m_error;
}

void BridgeProcess::readOutput()
{
    m_output += m_process.readAllStandardOutput();
    qsizetype end;
    // A read may hold several lines or part of one. From "ab\ncd" the line "ab" is stored and "cd"
    // waits for its line feed. Each line gets its arrival at the same index.
    while ((end = m_output.indexOf('\n')) >= 0) {
        m_lines << m_output.left(end);
        m_arrivals << m_clock.elapsed();
        m_output.remove(0, end + 1);
    }
}
