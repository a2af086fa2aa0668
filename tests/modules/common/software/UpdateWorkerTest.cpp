// The database's update worker: one at a time, idle only when it has ended,
// and the service's answer is what the hosts read afterwards.
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

using software::CSoftwareProducts;
using software::SoftwareUpdateEntry;

// Starts the update worker twice with a service that blocks on an event, so the test decides when
// a run may go on. While the first run is held, a second start must be refused; after the release
// the test waits for idle and only then reads progress, state and count.
TEST(SoftwareUpdateWorkerTest, OneRunAtATimeAndItsAnswerAfterwards)
{
    TestSupport::SandboxFolder folder;
    // Declared before products and so destroyed after it, because the service uses it by
    // reference.
    UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CSoftwareProducts products(folder.Path().c_str());
    products.SetUpdateService([&](CSoftwareProducts& self) {
        WaitForSingleObject(release.Get(), TestSupport::kHangGuardMs);
        self.SetUpdateList(std::vector<SoftwareUpdateEntry>(2));
        return software::WebState::kSuccess;
    });
    EXPECT_FALSE(products.HasStoreFile());
    ASSERT_TRUE(products.StartSoftwareUpdate());
    EXPECT_FALSE(products.AreWorkersIdle());
    EXPECT_FALSE(products.StartSoftwareUpdate()) << "a second run while the first works";
    SetEvent(release.Get());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return products.AreWorkersIdle(); }));
    EXPECT_EQ(products.GetProgress(), 100);
    EXPECT_EQ(products.GetWebState(), software::WebState::kSuccess);
    EXPECT_EQ(products.GetUpdateCount(), 2);
    EXPECT_TRUE(products.HasStoreFile()) << "the refresh before the request saved the new store";
    // A manual-reset event stays signalled, so without this the second run would pass the wait at
    // once.
    ResetEvent(release.Get());
    EXPECT_TRUE(products.StartSoftwareUpdate()) << "an ended worker starts again";
    SetEvent(release.Get());
}
