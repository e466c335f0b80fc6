// What each controller believes, as the debug channel logs it: every report builds its whole
// lines (with their "Quillbeam" heading) from the state at the moment of the call, so tests
// read them without the bus. The self-tests that wait on the network or the camera answer
// through a callback on the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class NotchViewModel;
struct FaceIDChecklist;
class NotchWindowSet;
class QScreen;
class SecretStore;

namespace DebugReports {

// One text for the system log and, unchanged, the debug log.
QString callStatus(const NotchViewModel &vm);
QString onboardingStatus(const NotchViewModel &vm);
QString media();
// The helper's status is read on the registrar's thread: the line follows when it answers.
void hudStatus(std::function<void(const QString &line)> done);
// Nothing without a screen.
QStringList geo(const NotchViewModel &vm, const QScreen *screen);
QStringList screens(const NotchWindowSet &windows, int panelWindows);
QString permissions();
QStringList sportsStatus();
QStringList stocksStatus(const NotchViewModel &vm);
QString clipboardStatus();
QString weatherStatus();
QStringList bluetoothStatus();
QString previewStatus(const NotchViewModel &vm);
QString battery();
QString circleSearchStatus();
// Always six lines: the four steps, the anti-spoof switches, the summary.
QStringList faceIdChecklist(const FaceIDChecklist &checklist);
// With a second line saying why when the lock-screen notch cannot be shown here.
QStringList lockScreenStatus();

// Self-tests.
using Lines = std::function<void(const QStringList &lines)>;
// A 2.5 s read of the face camera, matched against the enrolment and judged for liveness
// as face unlock does.
void face(std::function<void(const QString &line)> done);
// The sports scoreboard, then the stock quote, one after the other; nothing is stored.
void netTest(Lines done);
// Nothing (and no callback) without games.
void sportsDetail(Lines done);
QString localStoreTest(SecretStore &store);
QStringList keychainStatus(SecretStore &store);
// Clears the once-per-item move flags; the vaults move again on their next load.
QString keychainMoveRetry();

} // namespace DebugReports
