#pragma once
// Base of every module object: implements the whole module contract, so a
// module class supplies only its texts, its type and its own check and resolve
// work (ExecuteCheckInternal, ExecuteResolveInternal).
#include "ModuleInterfaces.h"
#include "ModuleTypes.h"
#include "SubResult.h"

#include <CriticalSection.h>

#include <string>
#include <vector>

// A module's outcome: level 0 (nothing found) to 100, and its texts.
struct CheckResult
{
    double level = 0.0;
    std::wstring resultText;
    std::wstring resultDescription;
    std::wstring resultDetails;
};

class CCheckModule : public IUndoResolveModule, public IVidaRaridHolder
{
public:
    CCheckModule();
    ~CCheckModule() override;
    CCheckModule(const CCheckModule&) = delete;
    CCheckModule& operator=(const CCheckModule&) = delete;

    // IModule
    int GetTitle(wchar_t* buffer, int length) override;
    int GetIdentifier(wchar_t* buffer, int length) override;
    int GetDescription(wchar_t* buffer, int length) override;
    int GetDescriptionHeader(wchar_t* buffer, int length) override;
    int GetModuleType() override;
    bool OnRegister() override;
    bool OnUnregister() override;
    int GetState() override;
    void SetState(int state) override;
    int GetRefCount() override;
    void AddRef() override;
    void Release() override;

    // IResultModule
    double GetResultLevel(int index) override;
    int GetResultText(wchar_t* buffer, int length, int index) override;
    int GetResultDescription(wchar_t* buffer, int length, int index) override;
    int GetResultDetails(wchar_t* buffer, int length, int index) override;
    int GetSubResultsAsJSON(wchar_t* buffer, int length, int index) override;

    // IProgressModule
    void SetProgressCallback(ProgressCallback callback, void* userData) override;
    int GetProgressText(wchar_t* buffer, int length) override;
    void ResetProgress() override;

    // ICheckModule
    int GetCheckBtnTitle(wchar_t* buffer, int length) override;
    int GetCheckAgainBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteCheck(const wchar_t* channel, int channelLength, int flags) override;

    // IResolveModule
    int GetResolveBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteResolve(int flags) override;
    bool NeedToRebootAfterResolve() override;

    // IUndoResolveModule
    int64_t GetUndoInfo() override;
    void UndoResolve(int64_t undoValue) override;
    int GetUndoResolveBtnTitle(wchar_t* buffer, int length) override;

    // Continues the main table; the order is part of the binary contract.
    virtual void Cancel(bool cancel);
    virtual double GetProgress();
    virtual void SetExpectedDuration(unsigned int milliseconds, bool durationUnknown);
    virtual void ExecuteCheckInternal(int flags) = 0;
    virtual void ExecuteResolveInternal(int flags) = 0;
    virtual void SaveStatistics();
    virtual void UpdateResult();
    virtual void SetCockpit(void* cockpit);

    // IVidaRaridHolder
    int GetVidaRaridCount() override;
    IVidaZuzevUdiruv* GetVidaRarid(int index) override;
    void ReleaseVidaRarids() override;

    // Module objects alive in this DLL or program.
    static int LiveModuleCount();

protected:
    // For module classes: the result, with the level clamped to 0..100.
    void SetResult(const CheckResult& result);
    // Reports progress; false means the host asked to cancel and the work should stop.
    bool SetProgress(double percent, const wchar_t* text = nullptr);
    bool IsCancelRequested() const;
    void AddVidaRarid(IVidaZuzevUdiruv* task);

    std::wstring m_title;
    std::wstring m_identifier;
    std::wstring m_description;
    std::wstring m_descriptionHeader;
    std::wstring m_checkBtnTitle;
    std::wstring m_checkAgainBtnTitle;
    std::wstring m_resolveBtnTitle;
    std::wstring m_undoBtnTitle;
    std::wstring m_progressText;
    bool m_rebootNeeded = false;
    int64_t m_undoValue = 0;
    int m_solvedCount = 0;
    std::vector<SubResult> m_subResults;

private:
    void RunLocally(int runningState, int doneState, int abortedState, bool resolve, int flags);
    void EnterLocalRun();
    void LeaveLocalRun();

    volatile LONG m_refCount = 0;
    volatile LONG m_state = ModuleState::Initial;
    std::wstring m_channel;
    ProgressCallback m_progressCallback = nullptr;
    void* m_progressUserData = nullptr;
    double m_progress = 0.0;
    volatile LONG m_cancel = 0;
    CCriticalSection m_moduleLock;
    CheckResult m_result;
    CCriticalSection m_resultLock;
    volatile LONG m_activeRuns = 0;
    void* m_cockpit = nullptr;
    std::vector<IVidaZuzevUdiruv*> m_vidaRarids;
};
