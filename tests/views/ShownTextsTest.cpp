// The texts a widget tree shows, painted or held, and the check for the other platform's
// words that the render harness, the probes and the tray menu are read with.
#include "views/kit/ShownTexts.h"
#include "support/OtherPlatformWords.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Checks the two halves of a wording check: ShownTexts::of gathers the texts of a widget tree, and
// otherPlatformWords finds unwanted phrases in one text. otherPlatformTexts applies the second to
// a list and labels what it finds. This widget serves the first half: its words exist nowhere but
// in its paint event, so no property gives them away and they can be found only by having it
// paint.
class PaintedWords : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(QRectF(rect()), Qt::TextWordWrap, QStringLiteral("Drawn by hand"));
    }
};

} // namespace

TEST(ShownTexts, CollectsPaintedTextsAndWhatTheTreeHoldsForLater)
{
    QWidget root;
    root.resize(320, 320);
    auto *layout = new QVBoxLayout(&root);
    // The line break comes back as a space in the expected text, so a phrase split over two lines
    // can still be found as one.
    auto *wrapped = new QLabel(QStringLiteral("A label long enough\nto take two lines"));
    layout->addWidget(wrapped);
    auto *painted = new PaintedWords;
    // A plain QWidget has no size hint, so without a minimum the layout could leave it no room to
    // paint in.
    painted->setMinimumSize(200, 30);
    layout->addWidget(painted);
    auto *hidden = new QLabel(QStringLiteral("Shown only later"));
    hidden->hide();
    layout->addWidget(hidden);
    auto *button = new QPushButton(QStringLiteral("Share"));
    button->setToolTip(QStringLiteral("Why it is off"));
    button->setAccessibleName(QStringLiteral("Share the tray"));
    layout->addWidget(button);
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Type here"));
    layout->addWidget(field);
    auto *choices = new QComboBox;
    // "First" is the current item; "Second" is held in the list and must be collected all the
    // same.
    choices->addItems({QStringLiteral("First"), QStringLiteral("Second")});
    layout->addWidget(choices);
    auto *action = new QAction(QStringLiteral("From a menu"), &root);
    action->setToolTip(QStringLiteral("Its reason"));
    root.addAction(action);
    // With this attribute show() lays out the tree and makes it visible to Qt without opening a
    // window on the desktop.
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.show();

    const QStringList texts = ShownTexts::of(root);
    for (const char *text : {"A label long enough to take two lines", "Drawn by hand", "Shown only later", "Share",
             "Why it is off", "Share the tray", "Type here", "First", "Second", "From a menu", "Its reason"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // The button both paints "Share" and holds it as its text. The count is of whole entries, so
    // "Share the tray" does not add to it.
    EXPECT_EQ(texts.count(QStringLiteral("Share")), 1) << "painted and held, listed once";
    // A null QString equals an empty one, so this catches both kinds.
    EXPECT_FALSE(texts.contains(QString())) << "no empty texts";
}

TEST(OtherPlatformWords, FindsThePhrasesInAnyCaseAndMacOnlyAsAWord)
{
    // Each text is paired with the phrases expected from it, in the finder's spelling and not the
    // text's: "Menu Bar" and "menu-bar" both give "menu bar". A phrase is listed once however
    // often it occurs, as with macOS. The empty lists are near misses that must pass: "Macro" and
    // "MAC" are not "Mac", a lower-case "dock" is not "Dock", and System Settings is accepted
    // after "KDE".
    const std::pair<const char *, QStringList> cases[] = {
        {"Calls to this computer's voice modem.", {}},
        {"FaceTime, and your iPhone's calls over Continuity", {"FaceTime", "iPhone", "Continuity"}},
        {"It lives in the Menu Bar", {"menu bar"}},
        {"the menu-bar checklist opens", {"menu bar"}},
        {"Open Login Items\u2026", {"Login Items"}},
        {"Needs a Force Touch trackpad", {"Force Touch"}},
        {"\u2303\u2325S and \u21E7\u23182", {"\u2318", "\u2325", "\u2303", "\u21E7"}},
        {"Ring this Mac.", {"Mac"}},
        {"Macro keys on a MAC address", {}},
        {"needs macOS 26, MACOS or macos", {"macOS"}},
        {"Turn Quillbeam on in System Settings.", {"System Settings"}},
        {"Open system settings", {"System Settings"}},
        {"Opens KDE System Settings at its privacy page", {}},
        {"Turn it on in Control Center.", {"Control Center"}},
        {"Quillbeam has no Dock icon.", {"Dock"}},
        {"a docked window, a laptop dock", {}},
        {"as hard to fool as Touch ID", {"Touch ID"}},
        {"Search with Spotlight", {"Spotlight"}},
        {"Uses Screen Recording permission", {"screen recording"}},
        {"needs screen recording access", {"screen recording"}},
        {"Hide the Notch from Screen Recordings", {}},
        {"hiding the notch from screen recordings is not available", {}},
        {"screen recording  NOT granted", {}}, // the meeting probe's row, as documented
        {"speech auth       3 (0=notDetermined 1=denied 2=restricted 3=authorized)", {}},
        {"Quillbeam: keychain com.quillbeam.app.localstore -> none", {}},
        {"moved the key out of the Keychain", {"Keychain"}},
        {"beside the cutout", {"cutout"}},
        {"leaving launchd to retry", {"launchd"}},
        {"Ctrl+Alt+S", {}},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(otherPlatformWords(QString::fromUtf8(text)), words) << text;
    // "Fine" leaves no entry. "AirDrop" gives one, made of the label, the text and, in brackets,
    // the phrases found in it.
    EXPECT_EQ(otherPlatformTexts(QStringLiteral("peek"), {QStringLiteral("Fine"), QStringLiteral("AirDrop")}),
        QStringList {QStringLiteral("peek: AirDrop [AirDrop]")});
}
