#pragma once
// What the registry cleaner engine needs of the module that runs it: progress
// with the host's answer, the check details it fills and reads, the module's
// texts, and the lines of the resolve report. The module object implements it
// on its CCheckModule, CCheckDetails and CReporter; tests record the calls.
#include "foundation/text/TextFormat.h"
#include "modules/common/checkdetails/CheckDetails.h"

#include <initializer_list>
#include <string>

namespace regscrub
{

class IRegCleanerHost
{
  public:
    virtual ~IRegCleanerHost() = default;

    // percent 0..100; false: the host asked to stop the run.
    virtual bool SetProgress(double percent, const wchar_t* text) = 0;
    virtual CCheckDetails& CheckDetails() = 0;
    // The module's Texts.ini text of key (category names).
    virtual std::wstring LocalizedText(const wchar_t* key) = 0;
    // CReporter::ReportText and CReporter::ReportLocalizedText.
    virtual void ReportText(const std::wstring& text) = 0;
    virtual void ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments) = 0;
};

} // namespace regscrub
