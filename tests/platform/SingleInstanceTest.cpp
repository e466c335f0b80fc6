// One program per display: the bus name each display gets, and the hand-over between two
// owners on a real private bus.
#include "platform/SingleInstance.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

TEST(SingleInstanceName, EachDisplayHasOneNameWhateverItsScreenOrSpelling)
{
    const std::pair<QString, QString> cases[] = {
        {":0", "com.quillbeam.app.Display_0"},
        {":0.1", "com.quillbeam.app.Display_0"},
        {"unix:0", "com.quillbeam.app.Display_0"},
        {":12", "com.quillbeam.app.Display_12"},
        {"localhost:10.0", "com.quillbeam.app.Display_localhost_10"},
        {"box.example.org:1", "com.quillbeam.app.Display_box_example_org_1"},
        {"", ""},
        {"wayland-0", ""},
        {":", ""},
        {":0 ; rm", ""},
        {"h\u00e9:0", ""},
    };
    for (const auto &[display, name] : cases)
        EXPECT_EQ(SingleInstance::busName(display), name) << display.toStdString();
}

TEST(SingleInstanceClaim, TheSecondOwnerHandsOverAndTheNameFreesWhenTheFirstLetsGo)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The first program answers on a thread of its own, as its event loop would while the
    // second one waits for the answer.
    QThread owner;
    auto *worker = new QObject;
    worker->moveToThread(&owner);
    QObject::connect(&owner, &QThread::finished, worker, &QObject::deleteLater);
    owner.start();
    std::atomic<int> asked = 0;
    SingleInstance *first = nullptr;
    QMetaObject::invokeMethod(
        worker, [&] { first = new SingleInstance(bus.newConnection(), ":7", [&] { ++asked; }); },
        Qt::BlockingQueuedConnection);
    SingleInstance::Claim firstClaim = SingleInstance::Claim::alone;
    QMetaObject::invokeMethod(
        first, [&] { firstClaim = first->claim(); }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(firstClaim, SingleInstance::Claim::first);

    SingleInstance second(bus.newConnection(), ":7.0", {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::handedOver);
    EXPECT_EQ(asked, 1);

    // Another display is another program.
    SingleInstance elsewhere(bus.newConnection(), ":8", {});
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::first);

    // Released (as before an update starts the new version), the name is the next start's.
    QMetaObject::invokeMethod(
        first, [&] { first->release(); }, Qt::BlockingQueuedConnection);
    SingleInstance next(bus.newConnection(), ":7", {});
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
    QMetaObject::invokeMethod(
        first, [&] { delete first; }, Qt::BlockingQueuedConnection);
    owner.quit();
    owner.wait();
}

TEST(SingleInstanceClaim, WithoutADisplayOrABusItRunsAlone)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    SingleInstance noDisplay(bus.newConnection(), QString(), {});
    EXPECT_EQ(noDisplay.claim(), SingleInstance::Claim::alone);
    SingleInstance noBus(QDBusConnection(QStringLiteral("not-connected")), ":0", {});
    EXPECT_EQ(noBus.claim(), SingleInstance::Claim::alone);
}

TEST(SingleInstanceClaim, AnOwnerThatDoesNotAnswerIsReportedAndNotTakenOver)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Something holds the display's name but serves no settings.
    QDBusConnection squatter = bus.newConnection();
    ASSERT_TRUE(squatter.registerService(SingleInstance::busName(":9")));
    SingleInstance later(bus.newConnection(), ":9", {});
    EXPECT_EQ(later.claim(), SingleInstance::Claim::unanswered);
    // The name stays where it was.
    EXPECT_EQ(squatter.interface()->serviceOwner(SingleInstance::busName(":9")).value(), squatter.baseService());
}
