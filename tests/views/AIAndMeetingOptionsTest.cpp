// The Widgets page's AI and meetings options: the service key through the real vault in a
// throw-away home (never shown, stored, logged or kept after "Save"), the paste button, the
// model and the shortcut; the meetings rows over the real controller with a fake recogniser;
// the "More Options" card that reaches both; pictures of each.
#include "WidgetOptionsFixture.h"
#include "core/BackgroundJobs.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "services/APIKeyVault.h"
#include "services/DeviceIdentity.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"
#include "services/MeetingController.h"
#include "services/MeetingStore.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemAudioCapture.h"
#include "support/Wait.h"
#include "views/kit/FocusRing.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/MaybeScroll.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/Skin.h"
#include "views/settings/widgets/WidgetCustomiser.h"
#include "window/SettingsPanelWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMutex>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

namespace {

using S = NookSection;

// Long and unusual enough that finding it in a text, a file or the log can only mean the typed key
// got there.
const QString kSecret = QStringLiteral("sk-live-7Qx9SECRET42");

// Puts fakes in place of the Secret Service and the shortcut registrar, gives the device a fixed
// identity from a file in the test's home, and collects the log. The two helpers gather what the
// page and the disk hold, so that a test can search them for the key.
class AIOptionsTest : public WidgetOptionsTest
{
protected:
    AIOptionsTest()
    {
        QFile id(m_home.file("machine-id"));
        EXPECT_TRUE(id.open(QIODevice::WriteOnly));
        id.write("4f1c0a9e6b2d4e8f9a0b1c2d3e4f5a6b\n");
        id.close();
        DeviceIdentity::setMachineIdPathForTesting(id.fileName());
        Platform::shared().install<SecretStore>(std::make_unique<FakeSecretStore>());
        Platform::shared().install<HotKeyRegistrar>(std::make_unique<FakeHotKeyRegistrar>());
        LocalStore::resetForTesting();
        // Background jobs may log from pool threads, hence the lock around the list.
        Log::setSink([this](Log::Level, const QString &line) {
            const QMutexLocker lock(&m_logMutex);
            m_log << line;
        });
        // First use of the shared vault, which comes after the fakes are installed and LocalStore
        // is reset. Loading finishes later, so each test body starts with a vault that has
        // settled.
        EXPECT_TRUE(waitUntil([] { return APIKeyVault::shared().isLoaded(); }));
    }
    ~AIOptionsTest() override
    {
        // The order matters: the vault and the keyring watch go first, then the pool finishes its
        // jobs, and after that the log sink is taken out. The sink writes to a member of this
        // object, so a job that logged after the members were gone would write to freed memory.
        APIKeyVault::resetSharedForTesting();
        KeyringWatch::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone();
        Log::setSink({});
        DeviceIdentity::resetForTesting();
        LocalStore::resetForTesting();
    }

    // Every text the page holds where a person, a screen reader or a log could read it.
    QStringList everyText(const QWidget &card) const
    {
        QStringList all;
        // The search goes through all descendants, hidden ones too, so a text that is kept but not
        // shown counts as well.
        for (QWidget *widget : card.findChildren<QWidget *>()) {
            all << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
                << widget->whatsThis();
            if (auto *label = qobject_cast<QLabel *>(widget))
                all << label->text();
            // text() is the real content even of a password field, while displayText() is what is
            // drawn. An unsaved draft therefore turns up in the result, and callers have to allow
            // for it.
            if (auto *field = qobject_cast<QLineEdit *>(widget))
                all << field->text() << field->displayText() << field->placeholderText();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                all << button->text();
            // A screen reader asks this interface and not the widget, and the value it gives for a
            // field may differ from the properties read above.
            if (QAccessibleInterface *access = QAccessible::queryAccessibleInterface(widget)) {
                for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                    all << access->text(kind);
            }
        }
        // The joined list is built before the lock is released, so no line can be added while the
        // log is copied.
        const QMutexLocker lock(&m_logMutex);
        return all + m_log;
    }
    // Every file of the test's home, whole.
    QByteArray everyFile() const
    {
        QByteArray all;
        // Without the Hidden flag the iterator would pass over dot files and would not enter
        // directories such as .config, where settings usually lie.
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Mutable so that everyText(), which is const, can lock it.
    mutable QMutex m_logMutex;
    QStringList m_log;
};

// Goes through key events and not setText(), so the field reports an edit by the user, as it does
// for real typing. What was there is selected and deleted first, so the text replaces the old
// draft. One event is sent for each QChar.
void type(QLineEdit &field, const QString &text)
{
    field.selectAll();
    sendKey(field, Qt::Key_Backspace, {}, 22);
    for (const QChar c : text)
        sendKey(field, 0, {}, 0, QString(c));
}

} // namespace

TEST(AIOptionsRules, PasteTakesTrimmedPlainTextAndTheHelpNamesTheServiceHost)
{
    EXPECT_EQ(WidgetOptions::pastedKey(QStringLiteral("key\n")), "key");
    EXPECT_EQ(WidgetOptions::pastedKey(QStringLiteral("  key \t\r\n")), "key");
    EXPECT_EQ(WidgetOptions::pastedKey(QStringLiteral(" \n")), "") << "text of blanks still replaces the draft";
    EXPECT_EQ(WidgetOptions::pastedKey(QString()), std::nullopt);
    EXPECT_TRUE(
        WidgetOptions::aiHelp(QStringLiteral("https://opencode.ai"))
            .contains("Needs an OpenCode Go subscription (opencode.ai). Its key is separate from a free Zen key."));
    EXPECT_TRUE(WidgetOptions::aiHelp(QStringLiteral("http://127.0.0.1:8123/")).contains("(127.0.0.1)"));
}

TEST_F(AIOptionsTest, TheKeyIsSavedThenNowhereOnThePageInTheSettingsOrTheLog)
{
    ScopedRenderMode render;
    auto card = section(S::ai);
    auto *key = card->findChild<QLineEdit *>("apiKey");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), "API key");
    EXPECT_GE(key->width(), WidgetOptions::kKeyFieldMinimumPt);
    SettingsRow *state = card->findChild<SettingsRow *>("keyState");
    QPushButton *save = button(*card, "Save");
    QPushButton *remove = button(*card, "Remove");
    ASSERT_TRUE(state && save && remove);
    EXPECT_EQ(state->title(), "No key saved yet");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(remove->isVisibleTo(card.get()));
    renderToPng(*card->window(), "settings-widgets-options-ai", Skin::ground());

    // Blanks enable "Save", store nothing and still clear the draft.
    type(*key, QStringLiteral("  "));
    // The button goes by whether the field holds characters, not by whether they would make a key.
    EXPECT_TRUE(save->isEnabled());
    click(*save);
    EXPECT_FALSE(APIKeyVault::shared().hasKey());
    EXPECT_EQ(key->text(), QString());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(state->title(), "No key saved yet");

    type(*key, kSecret);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(key->displayText().contains(kSecret)) << "typed characters show as bullets";
    click(*save);
    EXPECT_TRUE(APIKeyVault::shared().hasKey());
    // Read back by service and account through the static load(), so the check does not rest on
    // what the shared vault says about itself.
    EXPECT_EQ(APIKeyVault::load(APIKeyVault::shared().service(), APIKeyVault::shared().account()), kSecret);
    EXPECT_EQ(state->title(), "A key is saved");
    EXPECT_TRUE(remove->isVisibleTo(card.get()));
    EXPECT_EQ(key->text(), QString());
    // This has to follow "Save": until the field is emptied, its own text() would hold the key and
    // be found here.
    for (const QString &text : everyText(*card))
        EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
    EXPECT_FALSE(everyFile().contains(kSecret.toUtf8())) << "sealed, and in no preferences file";
    // Shown again, the field holds nothing: the draft went with "Save".
    EXPECT_EQ(section(S::ai)->findChild<QLineEdit *>("apiKey")->text(), QString());
    renderToPng(*card->window(), "settings-widgets-options-ai-saved", Skin::ground());

    // Removing has to bring the row back to its first state in the same card, without the section
    // being built again.
    click(*remove);
    EXPECT_FALSE(APIKeyVault::shared().hasKey());
    EXPECT_EQ(state->title(), "No key saved yet");
    EXPECT_FALSE(remove->isVisibleTo(card.get()));
}

// "Save" greys itself once the key is kept and "Remove" hides once it is gone: the focus they
// hand on after a click is the pointer's, so no ring shows on "Remove" or the model picker.
TEST_F(AIOptionsTest, AClickOnSaveOrRemoveLeavesNoRingWhereTheFocusGoesNext)
{
    auto card = section(S::ai);
    // Without an active window QApplication::focusWidget() is null, and ringed() would report no
    // ring whatever the page does.
    QApplication::setActiveWindow(card->window());
    auto *key = card->findChild<QLineEdit *>("apiKey");
    QPushButton *save = button(*card, "Save");
    QPushButton *remove = button(*card, "Remove");
    ASSERT_TRUE(key && save && remove);
    // Gives the class name of the focused widget if it shows a ring, else an empty string, so a
    // failure names the control concerned.
    const auto ringed = [] {
        QWidget *focused = QApplication::focusWidget();
        return focused && FocusRing::isShown(*focused) ? QString::fromLatin1(focused->metaObject()->className())
                                                       : QString();
    };
    // Starts from focus given by the keyboard, the state in which a ring is right, so that the
    // clicks below have to do away with it.
    key->setFocus(Qt::TabFocusReason);
    type(*key, kSecret);
    // "Save" has to come first: it keeps the key that makes "Remove" appear.
    for (QPushButton *pressed : {save, remove}) {
        SCOPED_TRACE(pressed->text().toStdString());
        // A real click gives the button the focus as it goes down; a synthetic one does not.
        pressed->setFocus(Qt::MouseFocusReason);
        click(*pressed);
        // If the button stayed enabled and visible it would keep the focus, and the check below
        // would say nothing about the control that comes next.
        ASSERT_FALSE(pressed->isEnabled() && pressed->isVisibleTo(card.get())) << "it stayed in reach";
        EXPECT_EQ(ringed(), QString());
    }
    EXPECT_FALSE(APIKeyVault::shared().hasKey());
}

// "Remove" hides itself and hands the focus on to the next control, which may lie past the
// page's edge: after a click the page stays under the pointer; after Space it brings the
// control the keyboard reached into view.
TEST_F(AIOptionsTest, RemoveByThePointerKeepsThePageWhereItIsAndByTheKeyboardShowsWhereTheFocusWent)
{
    const struct
    {
        const char *name;
        bool keyboard;
    } cases[] = {{"a click", false}, {"Space", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The card between two page-high gaps, in a settings page's scroll view.
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        // The gaps of 400 above and below the card are taller than the page, which is 300 high, so
        // there is room to scroll either way and the button can be placed at the bottom edge.
        layout->addSpacing(400);
        auto *card = new SettingsCard;
        // The rows are taken straight from the options, not through section(), so that they can be
        // put into a card within this scroll view.
        for (QWidget *row : options.rows(S::ai))
            card->addRow(row);
        layout->addWidget(card);
        layout->addSpacing(400);
        MaybeScroll page(content);
        page.resize(560, 300);
        showOffscreen(page);
        QApplication::setActiveWindow(&page);
        auto *key = card->findChild<QLineEdit *>("apiKey");
        QPushButton *save = button(*card, "Save");
        QPushButton *remove = button(*card, "Remove");
        SettingsRow *state = card->findChild<SettingsRow *>("keyState");
        ASSERT_TRUE(key && save && remove && state);
        type(*key, kSecret);
        // A key has to be saved before "Remove" shows at all. The turn before this one ended by
        // removing its key, so both cases start without one.
        click(*save);
        ASSERT_TRUE(waitUntil([&] { return remove->isVisibleTo(&page); }));
        settleWidgets();

        // "Remove" just above the page's bottom edge, what follows it below.
        QScrollBar *bar = page.scrollArea()->verticalScrollBar();
        const QWidget *viewport = page.scrollArea()->viewport();
        // The button's bottom edge in the content, less the viewport's height, is the scroll value
        // that puts that edge exactly at the bottom of the view; 4 more leaves a little space
        // under it. With the edge at 560 and a viewport 300 high the value is 264, and the edge
        // shows at 296.
        bar->setValue(remove->mapTo(content, QPoint(0, remove->height())).y() - viewport->height() + 4);
        // Read back and not computed, because a scroll bar limits the value it is given to its
        // range.
        const int scrolled = bar->value();
        // The row's place in the view is kept as well as the bar's value: a layout change above
        // the row would move it while the bar stands still.
        const QPoint row = state->mapTo(viewport, QPoint());
        if (c.keyboard) {
            remove->setFocus(Qt::TabFocusReason);
            // A push button goes down on the press of Space and clicks on its release, so both
            // events are needed.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(remove, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(remove, &up);
        } else {
            // A real click gives the button the focus as it goes down; a synthetic one does not.
            press(*remove, true);
            remove->setFocus(Qt::MouseFocusReason);
            press(*remove, false);
        }
        ASSERT_TRUE(waitUntil([&] { return !remove->isVisibleTo(&page); }));
        // The page may scroll after the button has hidden, once the layout has been redone, so
        // positions are read when that is over.
        settleWidgets();
        EXPECT_FALSE(APIKeyVault::shared().hasKey());
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(content->isAncestorOf(focused)) << focused->metaObject()->className();
        if (c.keyboard) {
            // Mapped to the viewport's coordinates, where being fully in view means lying inside
            // the viewport's own rectangle.
            const QRect box(focused->mapTo(viewport, QPoint()), focused->size());
            EXPECT_TRUE(viewport->rect().contains(box)) << focused->metaObject()->className();
            EXPECT_NE(bar->value(), scrolled) << "what the focus went to was in view already: nothing is tested";
        } else {
            EXPECT_EQ(bar->value(), scrolled);
            EXPECT_EQ(state->mapTo(viewport, QPoint()), row) << "the row under the pointer moved";
        }
    }
}

TEST_F(AIOptionsTest, AKeyThatCannotBeKeptStaysInTheFieldAndTheRowSaysWhatWouldKeepIt)
{
    auto card = section(S::ai);
    auto *key = card->findChild<QLineEdit *>("apiKey");
    SettingsRow *state = card->findChild<SettingsRow *>("keyState");
    QPushButton *save = button(*card, "Save");
    ASSERT_TRUE(key && state && save);
    auto *notKept = qobject_cast<QLabel *>(state->footnote());
    ASSERT_NE(notKept, nullptr) << "the line sits under the row";
    EXPECT_FALSE(notKept->isVisibleTo(card.get()));
    // Shows that LocalStore can get its key while the service is there, so the refusal below comes
    // from the service going away.
    ASSERT_TRUE(LocalStore::key(QString::fromLatin1(LocalStore::kOpencodeKeyItem))) << "the secret is in the service";

    // The Secret Service that holds the device secret is gone from the session.
    auto &store = static_cast<FakeSecretStore &>(Platform::shared().get<SecretStore>());
    // The service goes away first and LocalStore is reset after it. The other way round,
    // LocalStore could pick up the device secret again and carry on from memory.
    store.setUnavailable(true);
    LocalStore::resetForTesting();
    type(*key, kSecret);
    click(*save);
    EXPECT_FALSE(APIKeyVault::shared().hasKey());
    EXPECT_EQ(state->title(), "No key saved yet");
    EXPECT_TRUE(notKept->isVisibleTo(card.get()));
    EXPECT_EQ(notKept->text(), WidgetOptions::keyNotKeptText(LocalStore::Closure::SecretServiceNotRunning));
    EXPECT_TRUE(notKept->text().contains("could not be kept"));
    EXPECT_TRUE(notKept->text().contains("Secret Service"));
    EXPECT_EQ(key->text(), kSecret) << "the draft is not thrown away";
    // The draft is still there, so the button has to stay enabled for another try.
    EXPECT_TRUE(save->isEnabled());
    // The sentence depends on why the store is closed; a general text used for every reason would
    // fail here.
    EXPECT_NE(WidgetOptions::keyNotKeptText(LocalStore::Closure::Other), notKept->text());
    settleWidgets();
    // Both rectangles are mapped to the card, since positions relative to different parents cannot
    // be compared. This waits for settleWidgets(), because the footnote has only just appeared and
    // the row has to make room for it.
    const QRect line(notKept->mapTo(card.get(), QPoint(0, 0)), notKept->size());
    const QRect button(save->mapTo(card.get(), QPoint(0, 0)), save->size());
    EXPECT_FALSE(line.intersects(button)) << "no text over a control";
    EXPECT_GE(line.top(), button.bottom()) << "under the row";
    // The field still holds the draft on purpose, so its own text is passed over; the other texts
    // and the log must not contain the key.
    for (const QString &text : everyText(*card)) {
        if (text != key->text()) {
            EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
        }
    }
    renderToPng(*card->window(), "settings-widgets-options-ai-not-kept", Skin::ground());

    // Back on the bus, the same draft is kept and the line goes.
    store.setUnavailable(false);
    // LocalStore is not reset this time: one failed attempt must not keep it closed once the
    // service is back.
    click(*save);
    EXPECT_TRUE(APIKeyVault::shared().hasKey());
    EXPECT_FALSE(notKept->isVisibleTo(card.get()));
    EXPECT_EQ(key->text(), QString());
}

TEST_F(AIOptionsTest, AKeySavedWhileTheKeyringIsLockedStaysTypedSaysWhyAndIsKeptOnceTheKeyringOpens)
{
    // A key saved in an earlier run; this start finds the keyring locked.
    auto &store = static_cast<FakeSecretStore &>(Platform::shared().get<SecretStore>());
    // Stored while the keyring is open, so that there is a real earlier key which the locked
    // keyring then holds back.
    ASSERT_EQ(APIKeyVault::shared().store(QStringLiteral("sk-older-key")), APIKeyVault::Kept::Stored);
    // Plays a restart: the vault and the watch are dropped, the keyring is locked, and LocalStore
    // forgets what it had. The next use of shared() builds a new vault that meets the lock from
    // its start.
    APIKeyVault::resetSharedForTesting();
    KeyringWatch::resetSharedForTesting();
    store.setLocked(true);
    LocalStore::resetForTesting();
    // Loading has to come to an end even though the keyring is locked.
    ASSERT_TRUE(waitUntil([] { return APIKeyVault::shared().isLoaded(); }));

    auto card = section(S::ai);
    auto *key = card->findChild<QLineEdit *>("apiKey");
    SettingsRow *state = card->findChild<SettingsRow *>("keyState");
    QPushButton *save = button(*card, "Save");
    ASSERT_TRUE(key && state && save);
    auto *line = qobject_cast<QLabel *>(state->footnote());
    ASSERT_NE(line, nullptr);
    // That a key exists is known without opening it, so the title says one is saved and the
    // subtitle tells why it cannot be read.
    EXPECT_EQ(state->title(), "A key is saved");
    EXPECT_EQ(state->subtitle(), QString::fromLatin1(APIKeyVault::kLockedMessage));

    // Saved: the key stays typed, the line says why it is not kept, the keyring is asked to
    // unlock, and the row does not claim the new key was saved.
    type(*key, kSecret);
    click(*save);
    EXPECT_EQ(key->text(), kSecret);
    EXPECT_TRUE(line->isVisibleTo(card.get()));
    EXPECT_EQ(line->text(), WidgetOptions::keyWaitsText());
    EXPECT_EQ(state->title(), "An earlier key is saved");
    // The count starts with the fixture's store, so 1 means that neither loading the vault nor
    // showing the section asked for an unlock; "Save" did.
    EXPECT_EQ(store.unlockCount(), 1);
    settleWidgets();
    renderToPng(*card->window(), "settings-widgets-options-ai-keyring-locked", Skin::ground());

    // The prompt is dismissed: still typed, and the line says the keyring stayed locked.
    ASSERT_TRUE(store.answerUnlock(false));
    EXPECT_EQ(line->text(), WidgetOptions::keyringStayedLockedText());
    EXPECT_EQ(key->text(), kSecret);
    EXPECT_EQ(state->title(), "An earlier key is saved");
    EXPECT_TRUE(save->isEnabled());

    // Saved again and unlocked this time: the new key is kept, and only then the field empties.
    click(*save);
    // A dismissed prompt does not stop the next "Save" from asking again.
    EXPECT_EQ(store.unlockCount(), 2);
    ASSERT_TRUE(store.answerUnlock(true));
    // Keeping the key goes on after the prompt is answered, so the test waits for the field to
    // empty, which is the sign that the key is kept.
    ASSERT_TRUE(waitUntil([&] { return key->text().isEmpty(); })) << line->text().toStdString();
    EXPECT_FALSE(line->isVisibleTo(card.get()));
    EXPECT_EQ(state->title(), "A key is saved");
    EXPECT_EQ(state->subtitle(), QString());
    // The new key has taken the place of the earlier one under the same service and account.
    EXPECT_EQ(APIKeyVault::load(APIKeyVault::shared().service(), APIKeyVault::shared().account()), kSecret);
    for (const QString &text : everyText(*card))
        EXPECT_FALSE(text.contains(kSecret)) << text.toStdString();
}

TEST_F(AIOptionsTest, PasteTakesPlainTextOnlyAndAnUnsavedDraftOutlivesTheSection)
{
    auto card = section(S::ai);
    auto *key = card->findChild<QLineEdit *>("apiKey");
    auto *paste = card->findChild<QPushButton *>("pasteKey");
    ASSERT_TRUE(key && paste);
    EXPECT_EQ(paste->toolTip(), "Paste from clipboard");
    // The clipboard is read as every paste reads it: the answer comes later, with the text or none.
    FakePasteboard &board = pasteboard;
    // The text typed first is there to tell a paste that changes nothing from one that empties the
    // field.
    type(*key, QStringLiteral("typed"));
    click(*paste);
    ASSERT_TRUE(board.answerReading(std::nullopt)); // a picture alone: no plain text
    EXPECT_EQ(key->text(), "typed") << "a picture changes nothing";

    click(*paste);
    EXPECT_EQ(key->text(), "typed") << "nothing before the text arrives";
    ASSERT_TRUE(board.answerReading(QStringLiteral("key\n")));
    EXPECT_EQ(key->text(), "key");
    EXPECT_TRUE(button(*card, "Save")->isEnabled());
    // A second section is built while the first is still there, and it shows the pasted text. The
    // draft is therefore kept outside the field, and goes with "Save", not with the card.
    EXPECT_EQ(section(S::ai)->findChild<QLineEdit *>("apiKey")->text(), "key");
}

TEST_F(AIOptionsTest, ModelShortcutAndWebSearchFollowTheSettings)
{
    auto card = section(S::ai);
    auto *model = card->findChild<QComboBox *>();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->count(), 1);
    EXPECT_EQ(model->itemText(0), "MiMo V2.5");
    // The text is for people, the item data is the model's id; the two differ, so both are pinned.
    EXPECT_EQ(model->itemData(0).toString(), "mimo-v2.5");
    EXPECT_EQ(model->currentIndex(), 0);
    auto *recorder = card->findChild<HotKeyRecorderButton *>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->label(), settings().circleSearchHotKeyLabel());
    // The setting is changed behind the button's back, and the recorder has to follow without the
    // section being rebuilt. The stored label keeps the symbol U+2303, while the title spells it
    // out as "Ctrl+K".
    settings().setCircleSearchHotKeyLabel(QStringLiteral("\u2303K"));
    EXPECT_EQ(recorder->label(), "\u2303K");
    EXPECT_EQ(recorder->title(), "Ctrl+K");
    ASSERT_NE(row(*card, "Look Things Up on the Web"), nullptr);
    // One click turns the setting off, so web search is on in fresh settings.
    click(*row(*card, "Look Things Up on the Web")->findChild<PillSwitch *>());
    EXPECT_FALSE(settings().circleSearchWeb());
    // The help text in the card already built follows the address too, and drops the port and the
    // slash.
    settings().setAiGatewayURL(QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_TRUE(helpText(*card).contains("(127.0.0.1)"));
}

// Runs the real meeting controller over a fake recogniser and a fake audio capture. A test first
// sets up the engine or the meetings folder, then calls meetings() to get a controller that has
// read that state.
class MeetingOptionsTest : public WidgetOptionsTest
{
protected:
    MeetingOptionsTest()
    {
        auto engine = std::make_unique<FakeSpeechEngine>();
        // The plain pointer is taken before the engine is moved into the platform, which owns it
        // from then on. It lets a test change the fake and is valid as long as that engine stays
        // installed.
        speech = engine.get();
        Platform::shared().install<SpeechEngine>(std::move(engine));
        Platform::shared().install<SystemAudioCapture>(std::make_unique<FakeSystemAudioCapture>());
        // A controller left by an earlier test would still be tied to that test's services; the
        // next use of shared() builds one over these fakes.
        MeetingController::resetSharedForTesting();
    }
    ~MeetingOptionsTest() override
    {
        // The controller goes first and the pool is waited for after that, so jobs it had started
        // are over before the next test.
        MeetingController::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone();
    }

    // Drops the shared controller and builds another, so what a test changed since the last call
    // is read afresh. References from an earlier call must not be used after this. It returns when
    // loading is over, and a load that does not end is reported as a failure.
    MeetingController &meetings()
    {
        MeetingController::resetSharedForTesting();
        MeetingController &controller = MeetingController::shared();
        EXPECT_TRUE(waitUntil([&] { return !controller.isLoading(); }));
        return controller;
    }

    FakeSpeechEngine *speech = nullptr;
};

TEST_F(MeetingOptionsTest, TranscriptionShowsReadyOrTheRecognisersReason)
{
    ScopedRenderMode render;
    // Set before meetings(), because the new controller asks the engine which models it has.
    speech->models = {QStringLiteral("en_US")};
    meetings();
    auto ready = section(S::meeting);
    EXPECT_TRUE(texts(*ready).contains("On-device"));
    renderToPng(*ready->window(), "settings-widgets-options-meeting", Skin::ground());

    // No model for any locale: the recogniser's sentence, as plain text.
    speech->models = {};
    meetings();
    auto missing = section(S::meeting);
    const QString reason = MeetingController::shared().transcriber().availability().reason;
    EXPECT_TRUE(reason.startsWith("No speech recogniser for"));
    EXPECT_TRUE(texts(*missing).contains(reason));
    EXPECT_FALSE(texts(*missing).contains("On-device"));
    // The sentence comes from the recogniser, so it has to be shown character by character and not
    // read as rich text.
    EXPECT_EQ(missing->findChild<KitLabel *>("transcription")->textFormat(), Qt::PlainText);
    renderToPng(*missing->window(), "settings-widgets-options-meeting-unavailable", Skin::ground());

    // A model that fails to load.
    speech->models = {QStringLiteral("en_US")};
    speech->loadFails = true;
    MeetingController &controller = meetings();
    // A model is listed this time, so the reason shown below comes from the load that prepare()
    // tries and that the fake lets fail.
    controller.transcriber().prepare([] {});
    EXPECT_TRUE(texts(*section(S::meeting)).contains("The speech recogniser is not available right now."));
}

TEST_F(MeetingOptionsTest, SavedMeetingsAndTheConsentNotice)
{
    MeetingSession session;
    session.id = QUuid::createUuid();
    session.title = QStringLiteral("Stand-up");
    session.startedAt = QDateTime::currentDateTime();
    session.duration = 60;
    // Written before meetings(): the controller finds saved meetings by reading the folder while
    // it loads.
    ASSERT_TRUE(MeetingStore::write(MeetingStore::folder(), session));
    MeetingController &controller = meetings();
    ASSERT_EQ(controller.sessions().size(), 1);

    auto card = section(S::meeting);
    SettingsRow *saved = row(*card, "Saved meetings");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(texts(*saved).contains("1"));
    QPushButton *deleteAll = button(*card, "Delete All");
    ASSERT_TRUE(deleteAll->isEnabled());
    click(*deleteAll);
    // Waits for the controller's list to empty. The row and the button are then expected to follow
    // in the same card, the count going from 1 to 0.
    EXPECT_TRUE(waitUntil([&] { return controller.sessions().isEmpty(); }));
    EXPECT_TRUE(texts(*saved).contains("0"));
    EXPECT_FALSE(deleteAll->isEnabled());

    QPushButton *showAgain = button(*card, "Show Again");
    EXPECT_FALSE(showAgain->isEnabled()) << "the notice has not been acknowledged yet";
    // Acknowledged through the settings, as if the notice had been seen. The button follows at
    // once, and its click takes the acknowledgement back and greys it again.
    settings().setMeetingConsentAcknowledged(true);
    EXPECT_TRUE(showAgain->isEnabled());
    click(*showAgain);
    EXPECT_FALSE(settings().meetingConsentAcknowledged());
    EXPECT_FALSE(showAgain->isEnabled());
    // One click turns the setting off, so transcripts are kept in fresh settings.
    click(*row(*card, "Keep transcripts after the meeting")->findChild<PillSwitch *>());
    EXPECT_FALSE(settings().meetingKeepTranscripts());
}

TEST_F(AIOptionsTest, MoreOptionsReachesAIAndMeetingsWhichAreNoDeskWidgets)
{
    ScopedRenderMode render;
    // This fixture sets up no speech services, yet the page can open the meeting options. The
    // fakes go in first and the controller is reset after that, so that it is built on them.
    Platform::shared().install<SpeechEngine>(std::make_unique<FakeSpeechEngine>());
    Platform::shared().install<SystemAudioCapture>(std::make_unique<FakeSystemAudioCapture>());
    MeetingController::resetSharedForTesting();
    WidgetCustomiser page(SettingsPanelWindow::paneServices());
    page.resize(600, page.sizeHint().height());
    showOffscreen(page);
    SettingsCard *more = page.moreCard();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->rowCount(), 2);
    QAbstractButton *ai = page.moreButton(S::ai);
    QAbstractButton *meeting = page.moreButton(S::meeting);
    ASSERT_TRUE(ai && meeting);
    // Music has no button in this card, so asking for one gives null.
    EXPECT_EQ(page.moreButton(S::music), nullptr);

    click(*meeting);
    EXPECT_EQ(page.selection(), S::meeting);
    // The button of the section on show is greyed, since pressing it again would change nothing.
    EXPECT_FALSE(meeting->isEnabled());
    EXPECT_FALSE(page.addToDeskButton()->isVisibleTo(&page)) << "nothing to add to the Desk";
    EXPECT_NE(row(*page.optionsCard(), "Consent notice"), nullptr);
    click(*ai);
    EXPECT_EQ(page.selection(), S::ai);
    EXPECT_NE(page.optionsCard()->findChild<QLineEdit *>("apiKey"), nullptr);
    EXPECT_FALSE(settings().showAI()) << "selecting only selects";
    // Another section has another height, so the page is sized again to fit before the picture is
    // taken.
    page.resize(600, page.sizeHint().height());
    settleWidgets();
    renderToPng(page, "settings-widgets-more-options", Skin::ground());
    // The destructor of this fixture does not reset the meeting controller, so the test does it
    // here.
    MeetingController::resetSharedForTesting();
}

TEST_F(AIOptionsTest, ShowOptionsPressedByKeyboardTakesTheKeyboardIntoTheOptionsItOpened)
{
    Platform::shared().install<SpeechEngine>(std::make_unique<FakeSpeechEngine>());
    Platform::shared().install<SystemAudioCapture>(std::make_unique<FakeSystemAudioCapture>());
    MeetingController::resetSharedForTesting();
    {
        // The page sits in a block of its own so that it is gone before the controller is reset
        // below.
        WidgetCustomiser page(SettingsPanelWindow::paneServices());
        page.resize(600, page.sizeHint().height());
        showOffscreen(page);
        QApplication::setActiveWindow(&page);
        // Each turn opens a section other than the one on show, because the button of the current
        // one is disabled and would not take the key.
        for (S section : {S::meeting, S::ai}) {
            SCOPED_TRACE(section.rawValue().toStdString());
            QAbstractButton *show = page.moreButton(section);
            show->setFocus(Qt::TabFocusReason);
            // Space clicks a button on release, so the press alone would not open the options.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(show, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(show, &release);
            EXPECT_EQ(page.selection(), section);
            // The button pressed is greyed by its own click and cannot keep the focus, so the page
            // has to give it a new place: a control inside the options just opened.
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(page.optionsCard()->isAncestorOf(focused)) << focused->metaObject()->className();
        }
    }
    MeetingController::resetSharedForTesting();
}
