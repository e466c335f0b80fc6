// Face unlock's setup in a throw-away home: the real face and password vaults over fake
// account and secret stores, fake permission checks and settings pages, virtual time.
#pragma once

#include "core/BackgroundJobs.h"
#include "platform/PermissionPages.h"
#include "platform/PermissionProbes.h"
#include "services/FaceFixtures.h"
#include "services/FaceVault.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/StoreFixture.h"
#include "support/FakeAccountPassword.h"
#include "support/FakeLoginItem.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

// Base for the tests that need the whole setup. A derived test says what the system grants with
// setSystem, fills the face vault with enrol, and reaches the fakes through the accessors.
class FaceIDSetupFixture : public StoreTest
{
protected:
    static constexpr auto kPassword = "correct horse";

    FaceIDSetupFixture()
    {
        auto probes = std::make_unique<FakePermissionProbes>();
        auto pages = std::make_unique<FakePermissionPages>();
        auto account = std::make_unique<FakeAccountPassword>();
        // The plain pointers are taken before ownership moves to the platform below. They stay
        // usable only as long as the platform keeps these fakes installed.
        m_probes = probes.get();
        m_pages = pages.get();
        m_account = account.get();
        // The password is set for the name the store reports, so kPassword is the right one for
        // the current user.
        m_account->set(LocalStore::userName(), kPassword);
        Platform::shared().install<PermissionProbes>(std::move(probes));
        Platform::shared().install<PermissionPages>(std::move(pages));
        Platform::shared().install<AccountPassword>(std::move(account));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        // Reset after the fakes are installed, so that nothing left from an earlier test stays
        // tied to other services.
        Settings::resetSharedForTesting();
        PermissionCenter::resetSharedForTesting();
        // A vault that is still loading could look empty, so no test starts before both have
        // finished.
        EXPECT_TRUE(waitUntil([] { return FaceVault::shared().isLoaded() && PasswordVault::shared().isLoaded(); }));
    }

    ~FaceIDSetupFixture() override
    {
        // Jobs in the pool may still be using a vault, so they have to end before the vaults are
        // reset.
        BackgroundJobs::pool().waitForDone();
        FaceVault::resetSharedForTesting();
        PasswordVault::resetSharedForTesting();
        PermissionCenter::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // Camera and accessibility as the system reports them.
    void setSystem(const PermissionStatus &camera, const PermissionStatus &accessibility)
    {
        m_probes->set(Permission::Camera, camera);
        m_probes->set(Permission::Accessibility, accessibility);
    }

    // All five poses get the same signature, which is enough for the vault to count as enrolled. A
    // failed save ends only this helper, not the test that called it.
    void enrol()
    {
        const FaceSignature signature = *FaceSignature::make(FaceFixtures::face());
        FaceVault::Templates templates;
        for (const char *pose : {"center", "left", "right", "tiltLeft", "tiltRight"})
            templates.emplace(QString::fromLatin1(pose), FaceTemplate {signature, std::nullopt});
        ASSERT_TRUE(FaceVault::shared().save(templates));
    }

    FakePermissionProbes &probes() { return *m_probes; }
    FakePermissionPages &pages() { return *m_pages; }
    FakeAccountPassword &account() { return *m_account; }

    // As a member it exists before the constructor's body runs, so the virtual clock is in place
    // by the time the vaults load.
    ScopedVirtualScheduler clock;

private:
    // Not owned; the platform holds the objects.
    FakePermissionProbes *m_probes = nullptr;
    FakePermissionPages *m_pages = nullptr;
    FakeAccountPassword *m_account = nullptr;
};
