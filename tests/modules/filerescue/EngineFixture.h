#pragma once
// The recovery engine's stand-in (testdata\common\undelete.dll) on one fixture
// of this test: the fixture text is written beside the DLL under the test's own
// name, which the environment hands to the stand-in, and its call log starts empty.
#include <string>
#include <vector>

class EngineFixture
{
  public:
    EngineFixture(const std::wstring& name, const std::string& volumes);
    ~EngineFixture();

    // Where the module DLL of a test installation would lie; its engine is the stand-in.
    [[nodiscard]] static std::wstring ModulePath();
    [[nodiscard]] static std::wstring EnginePath();
    // The stand-in's call log, a line a call.
    [[nodiscard]] std::vector<std::string> Calls() const;

  private:
    std::wstring m_name;
};
