// Prints the user product folder of this program, whose version resource
// names a product of two words.
#include "foundation/paths/ProductFolders.h"

#include <cstdio>

int wmain()
{
    std::fputws(GetUserProductFolder().GetString(), stdout);
    return 0;
}
