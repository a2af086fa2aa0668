// Sets up a throw-away installation with the test copy of the internet tuning
// module, the shipped texts and the skin pictures, and settings in a registry
// sandbox: a cluster optimal from the start, one optimised by an earlier
// resolve (it can be put back), one with two settings wrong again since, one
// whose optimise takes a few seconds, and a browser group its install check
// empties. Then it shows the tuning page, so scripts/screenshots.sh can
// photograph it idle with the wrong cluster expanded, and busy:
//
//   netboost_screen <seconds>
#include "tests/support/InstallFixture.h"
#include "tests/support/RegistrySandbox.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds a temporary installation, seeds registry values below a sandbox key, and writes one XML
// file of clusters and another of their texts. Two programs then run in that installation: the
// host first, so that its resolve has changes to remember, and the page program second. Between
// the runs two values are set wrong again, so the order of these steps decides what the page
// shows. A setting's id ties the parts together, being its registry value name, its id in the
// cluster XML and its element name in the texts. The exit code is 0 only when the page program got
// to its last message.
struct Setting
{
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* description;
};

// The id doubles as the value name, and the optimal value is 1 for every setting made here, so a
// stored 1 is right and a 2, 4 or 0 is wrong. The parts go in unescaped and must hold no XML
// markup characters.
std::wstring RegSetting(const Setting& setting, const std::wstring& key)
{
    return std::wstring(L"<setting type=\"reg\" id=\"") + setting.id + L"\"><rootkey>HKEY_CURRENT_USER</rootkey><key>" +
           key + L"</key><valuename>" + setting.id + L"</valuename><value type=\"DWORD\">1</value></setting>";
}

// The id becomes the element name itself, so it has to be a valid XML name: letters and
// underscores, no spaces.
std::wstring Texts(const wchar_t* id, const wchar_t* name, const wchar_t* description)
{
    return std::wstring(L"<") + id + L"><Name>" + name + L"</Name><Description>" + description + L"</Description></" +
           id + L">";
}

// Writes below the same Tcp subkey that the XML names as the key of each setting, so the module
// reads what is set here.
void SetValue(const TestSupport::RegistrySandbox& registry, const wchar_t* name, DWORD value)
{
    (void)registry.SetValue(L"Tcp", name, REG_DWORD, &value, sizeof(value));
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Kept as text because it is only handed on; the page program turns it into a number and uses
    // it for both of its holds.
    const std::wstring seconds = argc > 1 ? argv[1] : L"10";
    const TestSupport::RegistrySandbox registry;
    InstallFixture fixture;
    fixture.CopyFromProgramFolder(L"netboost_page_show.exe", L"netboost_page_show.exe");
    fixture.CopyFromProgramFolder(L"netboost_host.exe", L"netboost_host.exe");
    // The test copy lands at the relative path from which the page program loads the module.
    fixture.CopyFromProgramFolder(L"testdata\\Netboost\\Netboost.dll", L"modules\\Netboost\\Netboost.dll");
    fixture.CopyFromProgramFolder(L"fixtures\\softrefresh\\alpha_probe.exe", L"programs\\alpha_probe.exe");
    fixture.CopyFromProgramFolder(L"proc_probe.exe", L"programs\\proc_probe.exe");
    for (const wchar_t* file :
         {L"all.png", L"logo.png", L"styles.ini", L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        fixture.CopyFromProgramFolder(std::wstring(L"grafix\\") + file, std::wstring(L"grafix\\") + file);
    for (const wchar_t* file : {L"ZoStyler.dll", L"RizoduvavUruziva32.dll", L"RuVizuva.dll"})
        fixture.CopyFromProgramFolder(file, file);
    fixture.CopyFromProgramFolder(L"fixtures\\netboost\\Texts.ini", L"language\\Texts.ini");
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user") + L"\\\r\n");
    // CreateDirectoryW makes one level only, which is enough because the installation folder above
    // it exists by now.
    CreateDirectoryW(fixture.PathOf(L"user").c_str(), nullptr);

    const std::wstring key = registry.Below(L"Tcp");
    // Quoted so that a folder with spaces in its path still reads as one program name at the start
    // of each command line.
    const std::wstring probe = L"\"" + fixture.PathOf(L"programs\\proc_probe.exe") + L"\"";
    const Setting optimal{L"tcp_window", L"Receive window scaling", L"Lets large downloads use the line fully."};
    const Setting resettable{L"dns_cache", L"DNS cache size", L"Keeps more names resolved."};
    const Setting wrong1{L"max_connections", L"Connections per server", L"How many pages load at once."};
    const Setting wrong2{L"keep_alive", L"Keep-alive time", L"How long a connection stays open."};
    std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_network\">";
    // The order of the clusters matters: the page program picks rows by position, opening the
    // details of rows[2] and pressing the button of rows[3]. So alpha_browser has to stay third
    // and autotuning fourth.
    xml += L"<cluster id=\"windows_tcp\">" + RegSetting(optimal, key) + L"</cluster>";
    xml += L"<cluster id=\"name_lookup\">" + RegSetting(resettable, key) + L"</cluster>";
    xml += L"<cluster id=\"alpha_browser\">" + RegSetting(wrong1, key) + RegSetting(wrong2, key) + L"<icon><path>" +
           fixture.PathOf(L"programs\\alpha_probe.exe") + L"</path></icon></cluster>";
    // The check prints "level: restricted" whatever was run before, so it never matches "level:
    // normal", even after the host's resolve. The optimise sleeps for 4000, which outlasts the 500
    // ms the page program waits after its click.
    xml += L"<cluster id=\"autotuning\"><setting type=\"run\" id=\"autotuning_level\"><optimizedValue>level: "
           L"normal</optimizedValue><commandlineToCheck>" +
           probe + L" print \"level: restricted\"</commandlineToCheck><commandlineToOptimize>" + probe +
           L" sleep 4000</commandlineToOptimize><commandlineToReset>" + probe +
           L" exit 0</commandlineToReset><optimalValueForDisplay>normal</optimalValueForDisplay></setting></cluster>";
    // Nothing creates this path in the installation, so the install check cannot find it. That is
    // why the cluster's setting has no name and no entry in the texts.
    xml += L"</group><group id=\"group_browser\"><cluster id=\"absent_browser\"><installcheck><path>" +
           fixture.PathOf(L"absent\\browser.exe") + L"</path></installcheck>" +
           RegSetting({L"absent_setting", L"", L""}, key) + L"</cluster></group></netboost>\r\n";
    std::wstring texts = L"<?xml version=\"1.0\"?>\r\n<texts>";
    texts += Texts(L"group_network", L"Windows and programs", L"");
    texts += Texts(L"group_browser", L"Browsers", L"");
    texts += Texts(L"windows_tcp", L"Windows TCP", L"The network stack of Windows.");
    texts += Texts(L"name_lookup", L"Name lookup", L"How web addresses are resolved.");
    texts += Texts(L"alpha_browser", L"Alpha Browser", L"The settings of Alpha Browser.");
    texts += Texts(L"autotuning", L"Receive autotuning", L"Windows' own tuning of the receive window.");
    for (const Setting& setting : {optimal, resettable, wrong1, wrong2})
        texts += Texts(setting.id, setting.name, setting.description);
    texts += Texts(L"autotuning_level", L"Autotuning level", L"How far Windows tunes the receive window.");
    texts += L"</texts>\r\n";
    fixture.WriteText(L"modules\\Netboost\\IntOptSettings.dat", xml);
    fixture.WriteText(L"modules\\Netboost\\IntOpt_texts.dat", texts);

    // An earlier resolve optimised everything; two settings went wrong again since.
    SetValue(registry, optimal.id, 1);
    // Differs from 1, so the host's resolve has something to change here, and with it an old value
    // to put back.
    SetValue(registry, resettable.id, 4);
    SetValue(registry, wrong1.id, 2);
    SetValue(registry, wrong2.id, 0);
    // Set before either program starts, because a process by default receives the environment as
    // it stands at its launch.
    SetEnvironmentVariableW(L"ALTIVO_NETBOOST_RESTORE", L"0 42");
    std::printf("%ls\n", fixture.Run(L"netboost_host.exe", {L"check", L"resolve"}).c_str());
    // Has to follow the host's run, whose resolve would otherwise put both values right again.
    SetValue(registry, wrong1.id, 2);
    SetValue(registry, wrong2.id, 0);

    const std::wstring shown = fixture.Run(L"netboost_page_show.exe", {seconds});
    std::printf("%ls\n", shown.c_str());
    // The page program prints this after its second hold, so any of its early exits leaves it out.
    // It does not prove that the clicks took place; the "rows:" line tells whether there were the
    // four rows they need.
    if (shown.find(L"busy photographed") == std::wstring::npos)
    {
        // What went wrong is in the installation's trace log, which goes with it.
        const std::wstring log = fixture.TraceLog();
        // Prints the last 6000 characters: a log of 10000 starts at 4000, a shorter one at 0. The
        // size is compared first because the unsigned subtraction would wrap.
        std::printf("trace log:\n%ls\n", log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
        return 1;
    }
    return 0;
}
