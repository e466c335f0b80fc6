// What face unlock still needs, read from the permission checks and the two vaults.
#include "model/FaceIDChecklist.h"
#include "FaceIDSetupFixture.h"

namespace {

using S = FaceIDStepStatus;

// All four arguments share one type, so the compiler cannot catch a swap. The order is camera,
// accessibility, face, password, as in the fields.
FaceIDChecklist checklist(S camera, S accessibility, S face, S password)
{
    FaceIDChecklist c;
    c.camera = camera;
    c.accessibility = accessibility;
    c.face = face;
    c.password = password;
    return c;
}

class FaceIDChecklistTest : public FaceIDSetupFixture
{
};

} // namespace

TEST(FaceIDChecklistValue, SummaryCompletenessAndPendingGrants)
{
    // The summary counts only steps that are done, so a blocked one is missing just like a pending
    // one. A pending grant means the camera or accessibility is pending: row three, with only the
    // face pending, expects false, and so does row two, where the camera is blocked.
    const struct
    {
        FaceIDChecklist checklist;
        QString summary;
        bool complete;
        bool pendingGrant;
    } cases[] = {
        {checklist(S::pending, S::pending, S::pending, S::pending), "0 of 4 done.", false, true},
        {checklist(S::blocked, S::done, S::done, S::done), "3 of 4 done.", false, false},
        {checklist(S::done, S::done, S::pending, S::done), "3 of 4 done.", false, false},
        {checklist(S::done, S::pending, S::done, S::done), "3 of 4 done.", false, true},
        {checklist(S::done, S::done, S::done, S::done), "Everything is ready.", true, false},
        // A preview may hold any status anywhere.
        {checklist(S::done, S::blocked, S::blocked, S::done), "2 of 4 done.", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        EXPECT_EQ(c.checklist.summary(), c.summary);
        EXPECT_EQ(c.checklist.isComplete(), c.complete);
        EXPECT_EQ(c.checklist.hasPendingGrant(), c.pendingGrant);
    }
    // The two differ in the last field alone, so the comparison has to take the password into
    // account.
    EXPECT_NE(checklist(S::done, S::done, S::done, S::done), checklist(S::done, S::done, S::done, S::pending));
    EXPECT_EQ(toString(S::blocked), "blocked");
    EXPECT_EQ(toString(FaceIDStep::accessibility), "accessibility");
}

TEST_F(FaceIDChecklistTest, GrantsAreReadFromThePermissionChecksWithoutAsking)
{
    // The same answer can mean different things for the two grants: a denied camera is blocked,
    // but denied accessibility stays pending. Unknown and not determined are pending for both.
    const struct
    {
        PermissionStatus camera;
        PermissionStatus accessibility;
        FaceIDChecklist::SystemGrants grants;
    } cases[] = {
        {PermissionStatus::granted(), PermissionStatus::granted(), {S::done, S::done}},
        {PermissionStatus::notDetermined("No camera is connected."), PermissionStatus::denied(),
            {S::pending, S::pending}},
        {PermissionStatus::denied("no access"), PermissionStatus::unknown("?"), {S::blocked, S::pending}},
        {PermissionStatus::unknown("?"), PermissionStatus::notDetermined(), {S::pending, S::pending}},
    };
    for (const auto &c : cases) {
        // The answers change on each pass and the expected grants with them, so a value kept from
        // the row before would fail.
        setSystem(c.camera, c.accessibility);
        EXPECT_EQ(FaceIDChecklist::SystemGrants::read(), c.grants);
    }
}

TEST_F(FaceIDChecklistTest, FaceAndPasswordComeFromTheVaults)
{
    setSystem(PermissionStatus::granted(), PermissionStatus::granted());
    // Both grants are given but the vaults are still empty, which leaves exactly face and password
    // pending.
    EXPECT_EQ(FaceIDChecklist::live(), checklist(S::done, S::done, S::pending, S::pending));
    enrol();
    PasswordVault::shared().setHasPassword(true);
    EXPECT_EQ(FaceIDChecklist::live(), checklist(S::done, S::done, S::done, S::done));
}
