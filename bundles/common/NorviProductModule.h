#pragma once
// CNorviProductModule: the module object of a product bundle. It loads the
// sub-modules its product class lists, runs check, resolve and switch over all
// of them or one by index (NorviProductRuns.cpp), tells every step to its hosts
// and callbacks (NorviProductNotify.cpp) and sums the sub-modules' results into
// one level and text (NorviProductResult.cpp). Each bundle DLL derives one
// product class whose constructor fills the texts, images and sub-module list.
//
// Sub-modules are keyed by name everywhere: a listed sub-module whose DLL fails
// to load leaves no loaded entry, and no other entry takes over its name, kind
// or flags. The module icon rectangles stay one per listed entry.
#include "bundles/common/CheckDLL.h"
#include "framework/include/NorviProductInterfaces.h"

#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A part of the image atlas: left, top, right, bottom.
struct ProductRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One sub-module as the product class lists it.
struct SubModuleEntry
{
    std::wstring name; // module identifier, folder and DLL title
    int kind = SubModuleKind::kListedOnly;
    int displayFlags = 0;
    int defaultCheckFlags = -1; // passed to the check when the caller passes -1; -1 itself means none
};

// One sub-module that loaded.
struct LoadedSubModule
{
    std::unique_ptr<CCheckDLL> dll;
    std::atomic<int> kind{SubModuleKind::kNotRefreshed};
    std::atomic<double> progress{0.0};
    int displayFlags = 0;
    int defaultCheckFlags = -1;
    std::wstring name;
};

struct ProductImages
{
    std::wstring grafixFilePath;
    ProductRect logo;
    ProductRect icon;
    ProductRect menuIcon;
    std::vector<ProductRect> moduleIcons;  // one per listed sub-module, in list order
    std::vector<std::wstring> moduleNames; // parallel to moduleIcons: the listed names, loaded or not
};

class CNorviProductModule : public INorviProductModule, public IProgressHost, public ThreadParam
{
  public:
    ~CNorviProductModule() override;
    CNorviProductModule(const CNorviProductModule&) = delete;
    CNorviProductModule& operator=(const CNorviProductModule&) = delete;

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

    // ICheckModule, IResolveModule
    int GetCheckBtnTitle(wchar_t* buffer, int length) override;
    int GetCheckAgainBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteCheck(const wchar_t* channel, int channelLength, int flags) override;
    int GetResolveBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteResolve(int flags) override;
    bool NeedToRebootAfterResolve() override;

    // INorviProductModule
    void ExecuteAsyncCheck(int flags) override;
    void ExecuteAsyncResolve(int flags) override;
    bool AddHost(INorviProductModuleHost* host) override;
    void SetHostCallbackOnProgress(void* userData, NorviProgressCallback callback) override;
    void SetHostCallbackOnLog(void* userData, NorviLogCallback callback) override;
    void SetHostCallbackOnLoadBegin(void* userData, NorviLoadCallback callback) override;
    void SetHostCallbackOnLoadEnd(void* userData, NorviLoadCallback callback) override;
    void SetHostCallbackOnCheckBegin(void* userData, NorviRunCallback callback) override;
    void SetHostCallbackOnCheckEnd(void* userData, NorviRunCallback callback) override;
    void SetHostCallbackOnSolveBegin(void* userData, NorviRunCallback callback) override;
    void SetHostCallbackOnSolveEnd(void* userData, NorviRunCallback callback) override;
    void SetHostCallbackOnSwitchBegin(void* userData, NorviRunCallback callback) override;
    void SetHostCallbackOnSwitchEnd(void* userData, NorviRunCallback callback) override;
    int LoadModules() override;
    int GetShortDescription(wchar_t* buffer, int length) override;
    int GetImagesAsJSON(wchar_t* buffer, int length) override;
    int GetModulesCount() override;
    double GetProgress() override;
    double GetProgressByIndex(int index) override;
    bool IsResolvable() override;
    bool HasAutomaticSolutions() override;
    void Cancel() override;
    bool IsBusy() override;
    void ExecuteCheckByIndex(int index, const wchar_t* channel, int channelLength, int flags) override;
    void ExecuteCheckAsyncByIndex(int index, int flags) override;
    void ExecuteResolveByIndex(int index, int flags) override;
    void ExecuteResolveAsyncByIndex(int index, int flags) override;
    void ExecuteSwitchByIndex(int index, int flags) override;
    void ExecuteSwitchAsyncByIndex(int index, int flags) override;
    int64_t GetUndoInfoByIndex(int index) override;
    void UndoResolveByIndex(int index, int64_t undoValue) override;
    bool HasGUI() override;
    bool HasGUIByIndex(int index) override;
    CZoCtrl* GetGUICtrl() override;
    CZoCtrl* GetGUICtrlByIndex(int index) override;
    void ReleaseGUICtrl() override;
    void ReleaseGUICtrlByIndex(int index) override;
    void UpdateResult() override;
    int GetLoadedCount() override;
    int GetStateByIndex(int index) override;
    int GetTitleByIndex(int index, wchar_t* buffer, int length) override;
    int GetIdentifierByIndex(int index, wchar_t* buffer, int length) override;
    int GetDescriptionByIndex(int index, wchar_t* buffer, int length) override;
    int GetDescriptionHeaderByIndex(int index, wchar_t* buffer, int length) override;
    int GetModuleTypeByIndex(int index) override;
    int GetCheckBtnTitleByIndex(int index, wchar_t* buffer, int length) override;
    int GetCheckAgainBtnTitleByIndex(int index, wchar_t* buffer, int length) override;
    int GetResolveBtnTitleByIndex(int index, wchar_t* buffer, int length) override;
    bool NeedToRebootAfterResolveByIndex(int index) override;
    double GetResultLevelByIndex(int index, int subIndex) override;
    int GetResultTextByIndex(int index, wchar_t* buffer, int length, int unused) override;
    int GetResultDescriptionByIndex(int index, wchar_t* buffer, int length, int unused) override;
    int GetResultDetailsByIndex(int index, wchar_t* buffer, int length, int unused) override;
    int GetSubResultsAsJSONByIndex(int index, wchar_t* buffer, int length, int unused) override;
    int GetSwitchStateByIndex(int index, const wchar_t* channel, int channelLength, int flags) override;
    int GetSwitchTextByIndex(int index, wchar_t* buffer, int length) override;
    int GetSwitchOnBtnTitleByIndex(int index, wchar_t* buffer, int length) override;
    int GetSwitchOffBtnTitleByIndex(int index, wchar_t* buffer, int length) override;
    int GetSubModuleFlags(int index) override;
    int GetSubModuleKind(int index) override;
    void SetSubModuleEnabled(int index, bool enabled) override;
    bool IsSubModuleEnabled(int index) override;
    CZoCtrl* CreateGUICtrl() override;
    void DestroyGUICtrl() override;

  protected:
    // Starts the shared resources and binds the tracker; the product class then fills the data.
    CNorviProductModule();

    // For the product class's constructor: one listed sub-module and its icon rectangle.
    void AddSubModule(const SubModuleEntry& entry, const ProductRect& icon);

    std::wstring m_title;
    std::wstring m_identifier;
    std::wstring m_description;
    std::wstring m_descriptionHeader;
    std::wstring m_checkBtnTitle;
    std::wstring m_checkAgainBtnTitle;
    std::wstring m_resolveBtnTitle;
    std::wstring m_shortDescription;
    ProductImages m_images;

  private:
    // Also the row of the kind's notifications (NotificationOf).
    enum class RunKind
    {
        Check = 0,
        Solve = 1,
        Switch = 2
    };

    template <typename Function> struct CallbackSlot
    {
        Function function = nullptr;
        void* userData = nullptr;
    };

    // One worker thread and the sub-module index its next run is for.
    struct AsyncRunner
    {
        std::unique_ptr<WorkerThread> thread;
        std::atomic<int> index{-1};
    };

    // Loading (NorviProductLoading.cpp)
    KvString SubModulePath(const std::wstring& name) const;
    void RefreshKinds();
    [[nodiscard]] const SubModuleEntry* FindListEntry(const std::wstring& name) const;
    LoadedSubModule* Loaded(int index);
    IModule* LoadedModule(int index);
    // Loads first; the sub-module when it has all the type bits, else null.
    IModule* ModuleWith(int index, int typeBits);
    ISwitchModule* SwitchModuleAt(int index);
    void SaveStatistics();

    // Runs (NorviProductRuns.cpp)
    [[nodiscard]] bool TryEnterRun();
    void LeaveRun();
    void RunCheckAll(const wchar_t* channel, int channelLength, int flags);
    void RunResolveAll(int flags);
    void RunByIndex(RunKind kind, int index, const wchar_t* channel, int channelLength, int flags);
    LoadedSubModule* StartSubModule(int index, const wchar_t* action);
    bool CheckSubModule(int index, const wchar_t* channel, int channelLength, int flags);
    bool ResolveSubModule(int index, int flags);
    bool SwitchSubModule(int index);
    [[nodiscard]] bool IsDueForResolve(int index);
    void AttachProgressRelay(IModule* module, int type);
    void PrepareRun(IModule* module, int type, int neededBit, int runningState);
    [[nodiscard]] int CheckFlagsFor(int index, int flags);
    void StartAsync(AsyncRunner& runner, ThreadProcedure procedure, const char* name, int index);
    static DWORD __cdecl CheckingThread(ThreadParam* parameter);
    static DWORD __cdecl SolvingThread(ThreadParam* parameter);
    static DWORD __cdecl SwitchingThread(ThreadParam* parameter);
    static bool __stdcall ProgressRelay(void* userData, double* percent, const wchar_t* text, int textLength);
    void RelayProgress(double* percent);
    bool ReportProgress(double value);
    [[nodiscard]] bool IsCancelled() const { return m_cancel.load(); }

    // Notifications (NorviProductNotify.cpp)
    static bool IsAlive(INorviProductModuleHost* host);
    template <typename Call> void ForEachAliveHost(Call call)
    {
        for (INorviProductModuleHost* host : m_hosts)
        {
            if (IsAlive(host))
                call(host);
        }
    }
    void NotifyLoad(bool begin);
    struct RunNotification;
    static const RunNotification& NotificationOf(RunKind kind, bool begin);
    void NotifyRun(RunKind kind, bool begin, int index);
    void NotifyBegin(RunKind kind, int index) { NotifyRun(kind, true, index); }
    void NotifyEnd(RunKind kind, int index) { NotifyRun(kind, false, index); }
    void ReportLog(int level, const KvString& text);

    // Results (NorviProductResult.cpp)
    [[nodiscard]] bool HasProblems(int index);
    [[nodiscard]] double ProblemLevel(int* problemCount);

    std::atomic<int> m_refCount{0};
    std::atomic<int> m_state{0};
    std::wstring m_progressText;
    bool m_rebootNeeded = false;
    double m_resultLevel = 0.0;
    std::wstring m_resultText;
    std::wstring m_resultDescription;
    std::wstring m_resultDetails;
    CZoCtrl* m_guiCtrl = nullptr;
    int m_reportId = -1;

    std::vector<SubModuleEntry> m_subModules;
    std::vector<std::unique_ptr<LoadedSubModule>> m_loaded;
    std::vector<INorviProductModuleHost*> m_hosts;

    std::atomic<int> m_runSize{1};
    std::atomic<int> m_currentIndex{-1};
    std::atomic<int> m_doneCount{0};
    std::atomic<double> m_progress{0.0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_isLoaded{false};
    std::atomic<bool> m_checked{false};
    CCriticalSection m_lock; // the result level and texts

    AsyncRunner m_checking;
    AsyncRunner m_solving;
    AsyncRunner m_switching;

    // Set by hosts before runs start; read on the run's thread.
    CallbackSlot<NorviProgressCallback> m_onProgress;
    CallbackSlot<NorviLogCallback> m_onLog;
    CallbackSlot<NorviLoadCallback> m_onLoadBegin;
    CallbackSlot<NorviLoadCallback> m_onLoadEnd;
    CallbackSlot<NorviRunCallback> m_onCheckBegin;
    CallbackSlot<NorviRunCallback> m_onCheckEnd;
    CallbackSlot<NorviRunCallback> m_onSolveBegin;
    CallbackSlot<NorviRunCallback> m_onSolveEnd;
    CallbackSlot<NorviRunCallback> m_onSwitchBegin;
    CallbackSlot<NorviRunCallback> m_onSwitchEnd;
};
