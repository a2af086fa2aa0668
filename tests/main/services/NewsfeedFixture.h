#pragma once
// The news tests' store: fixed client data in a sandbox folder, so that the
// client data and its hash are the same in every run.
#include "framework/services/NewsfeedStore.h"

#include "tests/support/SandboxFolder.h"

namespace NewsfeedFixture
{
constexpr LONGLONG kInstallTime = 1767355200; // 2026-01-02 12:00 UTC

// The store's folder is content\newsfeed\ of the sandbox.
inline NewsfeedEnvironment FixedEnvironment(const TestSupport::SandboxFolder& sandbox, LONGLONG now)
{
    NewsfeedEnvironment environment;
    environment.folder = KvOSAL::KvPath(sandbox.Path(L"content\\newsfeed\\").c_str());
    environment.now = now;
    environment.clientId = L"0123456789abcdef0123456789abcdef";
    environment.installTime = kInstallTime;
    environment.language = L"en_II";
    environment.userLanguage = L"de_DE";
    environment.version = L"3.1.0.7";
    environment.windowsVersion = L"6.1";
    environment.tags = L"PARTNER7";
    return environment;
}
} // namespace NewsfeedFixture
