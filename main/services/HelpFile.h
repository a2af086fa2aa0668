#pragma once
// The program's help: its compiled help file beside the program, else the web
// help page of the installation.
#include "foundation/text/KvString.h"

#include <windows.h>

// <program>.chm, else <RegKey>.chm in the program folder, each localised;
// empty when neither exists.
KvString FindHelpFile();
// [WEB] helpBtnURL, else [WEB] helpURL; may be empty.
KvString HelpWebAddress();
// Opens the help file's table of contents over the window, or the web page.
void ShowProgramHelp(HWND owner);
