// The starter the driver vidararid's solve runs, in a test's program folder:
// appends its command line's arguments to starter-calls.txt beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file = path;
    file.resize(file.find_last_of(L'\\') + 1);
    file += L"starter-calls.txt";
    FILE* out = _wfopen(file.c_str(), L"ab");
    if (out == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        const std::string ascii(argument.begin(), argument.end());
        std::fprintf(out, "%s%s", i > 1 ? " " : "", ascii.c_str());
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    return 0;
}
