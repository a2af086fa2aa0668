#pragma once
// CCmdSetting: a setting checked by running a command and looking for a text
// in what it prints; optimised and put back by two more commands. The command
// lines come only from the shipped IntOptSettings.dat.
//
// It has a previous value only after the module itself ran the optimise
// command (kept in the store as a marker until a reset), so a reset never
// runs for a setting the module did not change.
//
// A check command that does not start counts the setting optimal (the tool is
// not there to tune). One ended at the time limit gives no answer: what it
// printed until then may stop short of the text, so the setting's state is not
// known (never optimal), and nothing is changed on a guess.
#include "modules/netboost/engine/InternetSetting.h"

#include <windows.h>

namespace netboost
{
constexpr DWORD kCommandTimeLimitMs = 5000;
// The time each command may run; zero restores kCommandTimeLimitMs. The tests'
// stand-in commands are whole programs that a busy machine may take longer to start.
void SetCommandTimeLimit(DWORD milliseconds);
[[nodiscard]] DWORD CommandTimeLimit();
// What the store keeps for a command setting the module optimised.
constexpr wchar_t kCommandOptimizedMarker[] = L"_cmd_optimized_";

class CCmdSetting : public CInternetSetting
{
  public:
    explicit CCmdSetting(SimpleXMLElement* element);

    bool Check() override;
    KvString GetOptimalValue() override { return m_displayValue; }
    int ReadCurrentValue(KvString& out, bool read) override;
    bool Optimize() override;
    bool Reset() override;
    bool HasOriginalValue() override { return m_optimizedByModule; }
    void LoadOriginal(SimpleXMLElement* entry) override;
    std::unique_ptr<SimpleXMLElement> SaveOriginal() const override;

  private:
    KvString m_optimizedText;
    KvString m_checkCommand;
    KvString m_optimizeCommand;
    KvString m_resetCommand;
    KvString m_displayValue;
    bool m_optimizedByModule = false;
};
} // namespace netboost
