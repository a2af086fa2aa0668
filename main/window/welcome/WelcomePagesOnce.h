#pragma once
// The welcome pages of the first start.
#include "platform/Wnd.h"

// When install.cfg [install] "welcometype" is set: shows "welcomepages" pages
// of that picture (when the number is above 0 and the picture exists), centred
// on owner, then clears "welcometype" so the pages are shown only once.
void ShowWelcomePagesOnce(CWnd* owner);
