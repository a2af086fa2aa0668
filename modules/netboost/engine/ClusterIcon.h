#pragma once
// A cluster's row icon: the icon of its program kept as
// <user content folder>InternetOptimizer\<cluster id>.png. The id comes from
// the settings file, so only ids that can only name a plain file in that
// folder are used; any other gets no icon.
#include "foundation/text/KvString.h"

namespace netboost
{
// One or more of A-Z, a-z, 0-9, "_" and "-".
[[nodiscard]] bool IsIconFileId(const KvString& id);

// The PNG of the program's icon in folder (ending with a backslash), created
// when missing; empty when the id is refused, the folder or the PNG is a link,
// or the program gives no icon.
[[nodiscard]] KvString WriteClusterIcon(const KvString& folder, const KvString& id, const KvString& program);
} // namespace netboost
