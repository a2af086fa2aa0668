#pragma once
// The skeleton's background watch, run in the tray program: once an hour it
// looks at the module's folder and, when temporary files lie there, offers
// the user to look at them ("Skeleton_Found"), then rests until it is started
// again. Solve runs the module's check; reset and delete only answer the entry.
#include "framework/vidararid/VidaZuzevUdiruv.h"

#include <atomic>

namespace skeleton
{
class CSkeletonCheckModule;

class CSkeletonVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    static constexpr DWORD kPollMs = 3600000; // an hour
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 1;
    static constexpr int kStateReset = 2;

    explicit CSkeletonVidaRarid(CSkeletonCheckModule* module);
    // The run body uses this object's members: it stops before they go.
    ~CSkeletonVidaRarid() override;

    void OnStart() override {}
    void Run() override;
    bool OnEntry1(VidaRaridEntry entry) override;
    bool OnEntry2(VidaRaridEntry entry) override;
    bool OnEntry3(VidaRaridEntry entry) override { return false; }

  private:
    CSkeletonCheckModule* m_module;
};
} // namespace skeleton
