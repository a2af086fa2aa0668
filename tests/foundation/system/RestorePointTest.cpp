// Restore points under Wine: its restore-point client is a stub that fails,
// so the failure path is what runs here.
#include "foundation/system/RestorePoint.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>

TEST(RestorePoint, BeginFailsAndLogsWhenTheSystemRefuses)
{
    const TestSupport::TraceLogWatch log;
    // An arbitrary value that must still be there after the failure: the number is written only on
    // success.
    INT64 sequence = 77;
    EXPECT_FALSE(BeginRestorePoint(KvString(L"Altivo test change"), &sequence));
    EXPECT_EQ(sequence, 77);
    EXPECT_TRUE(log.Contains(L"ERROR ### SetSystemRestorePointBegin ### Altivo test change, LastError #"))
        << TestSupport::TraceLogWatch().NewText();
    EXPECT_FALSE(EndRestorePoint(sequence));
}

TEST(RestorePoint, BeginWithoutSequenceIsRefused)
{
    // Without a place for the sequence number the call fails, since the caller could not name the
    // restore point when ending it.
    EXPECT_FALSE(BeginRestorePoint(KvString(L"Altivo test change"), nullptr));
}

TEST(RestorePoint, RequestIsASettingsChangeWithTheDescriptionCut)
{
    // The description field holds 256 characters including the closing zero, so 300 letters must
    // come out as the first 255.
    const std::wstring longText(300, L'd');
    const RESTOREPOINTINFOW request = MakeRestorePointInfo(BEGIN_NESTED_SYSTEM_CHANGE, 0, longText.c_str());
    EXPECT_EQ(request.dwEventType, static_cast<DWORD>(BEGIN_NESTED_SYSTEM_CHANGE));
    EXPECT_EQ(request.dwRestorePtType, static_cast<DWORD>(MODIFY_SETTINGS));
    EXPECT_EQ(request.llSequenceNumber, 0);
    EXPECT_EQ(std::wstring(request.szDescription), longText.substr(0, 255));

    // The end request carries the sequence number of the begin it closes, and a text that fits is
    // left whole.
    const RESTOREPOINTINFOW end = MakeRestorePointInfo(END_NESTED_SYSTEM_CHANGE, 1234, L"short");
    EXPECT_EQ(end.dwEventType, static_cast<DWORD>(END_NESTED_SYSTEM_CHANGE));
    EXPECT_EQ(end.llSequenceNumber, 1234);
    EXPECT_STREQ(end.szDescription, L"short");
}

TEST(RestorePoint, ServiceStart)
{
    EXPECT_FALSE(EnsureServiceRunning(KvString(L"AltivoNoSuchService")));
    // The Plug and Play service runs in every Wine prefix.
    EXPECT_TRUE(EnsureServiceRunning(KvString(L"PlugPlay")));
}
