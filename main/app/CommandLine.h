#pragma once
// What the main program's command line asks for.
//
//   /register, /unregister (also -register, /regserver, /unregserver, any case)
//   uninstall          ask whether to uninstall
//   delay:<ms>         normal start after that delay
//   scan:<module>      normal start; the main dialog checks that module
//   scanall            normal start; the main dialog checks everything
//   -task              the scheduled task's parameter; a normal start
// The words without a leading switch character are found anywhere in the text,
// case-sensitively, so a "/" or "-" before them changes nothing: the starter's
// callers pass "/scan:<module>" (the vidararid tasks, the cockpit's buttons).
// Every function takes the arguments without the program's name.
#include "foundation/text/KvString.h"

enum class RegistrationCommand
{
    None,
    Register,
    Unregister,
};

enum class AltivoRun
{
    Register,
    Unregister,
    UninstallConfirmation,
    Normal,
};

// The command line behind the program's name, without leading blanks.
KvString CommandLineArguments(const wchar_t* fullCommandLine);

// The class library's registration switches among the arguments.
RegistrationCommand ParseRegistrationCommand(const wchar_t* commandLine);

// The run the command line and a pending deferred registration ask for.
AltivoRun ChooseRun(const wchar_t* commandLine, bool delayedRegister);

// Milliseconds after "delay:"; 0 when missing or not a positive number.
int ParseDelayMilliseconds(const wchar_t* commandLine);

// The module after "scan:" up to the next blank, trimmed of white space and
// then of double quotes; empty when missing.
KvString ParseScanModule(const wchar_t* commandLine);

// True for "scanall" anywhere in the text.
bool HasScanAll(const wchar_t* commandLine);

// The recognised switches of a normal start that the command line holds
// ("delay: scan: scanall -task"), never their values.
KvString RecognisedSwitchNames(const wchar_t* commandLine);
