// The peek shows the view of the activity the view model holds, built by the area that owns
// that activity; with no such view, or no call ringing any more, the peek is empty.
#include "NotchViewsFixture.h"
#include "views/kit/ContentSlot.h"
#include "views/notch/PeekView.h"
#include "views/notch/SnapPickerPeek.h"

namespace {

class NotchPeekView : public NotchViewsFixture
{
protected:
    PeekView &peek() { return *qobject_cast<PeekView *>(root->slot().content()); }

    // Registers a peek for `kind` that records the payload it was built with.
    void registerPeek(LiveActivity::Kind kind)
    {
        NotchContent::setPeek(kind, [this](NotchViewModel &, const LiveActivity &activity) {
            built << activity;
            auto *view = new QWidget;
            view->setObjectName(toString(activity.kind));
            return view;
        });
    }

    QList<LiveActivity> built;
};

} // namespace

TEST_F(NotchPeekView, ShowsTheRegisteredViewOfEachActivityWithItsPayload)
{
    for (auto kind : {LiveActivity::Kind::volume, LiveActivity::Kind::battery, LiveActivity::Kind::fileDrop,
             LiveActivity::Kind::music, LiveActivity::Kind::update, LiveActivity::Kind::hello,
             LiveActivity::Kind::tutorial})
        registerPeek(kind);
    makeRoot();
    vm->showActivity(LiveActivity::volume(0.4f, true), 3);
    ASSERT_TRUE(peek().content());
    EXPECT_EQ(peek().content()->objectName(), QStringLiteral("volume"));
    vm->showActivity(LiveActivity::battery(64, true), 3);
    EXPECT_EQ(peek().content()->objectName(), QStringLiteral("battery"));
    EXPECT_EQ(built, (QList<LiveActivity> {LiveActivity::volume(0.4f, true), LiveActivity::battery(64, true)}));
}

TEST_F(NotchPeekView, WindowSnapShowsThePicker)
{
    makeRoot();
    vm->showActivity(of(LiveActivity::Kind::windowSnap), 3600);
    EXPECT_TRUE(qobject_cast<SnapPickerPeek *>(peek().content()));
}

TEST_F(NotchPeekView, NothingRegisteredOrNoActivityGivesAnEmptyPeek)
{
    makeRoot();
    vm->showActivity(LiveActivity::fileDrop(3), 3);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    EXPECT_EQ(peek().content(), nullptr);
    vm->setActivity(LiveActivity::none());
    EXPECT_EQ(peek().content(), nullptr);
}

TEST_F(NotchPeekView, CallPeekShowsOnlyWhileACallRings)
{
    registerPeek(LiveActivity::Kind::call);
    makeRoot();
    vm->showActivity(of(LiveActivity::Kind::call), 0);
    EXPECT_EQ(peek().content(), nullptr) << "no call rings: never a previous caller";
    EXPECT_TRUE(built.isEmpty());
}
