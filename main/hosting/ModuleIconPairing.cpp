/*
 * Pairs by name when there is exactly one listed name per rectangle, otherwise by position when
 * the counts agree, and returns one entry per loaded identifier either way.
 */
#include "main/hosting/ModuleIconPairing.h"

std::vector<int> PairModuleIcons(const std::vector<KvString>& listedNames, size_t rectCount,
                                 const std::vector<KvString>& loadedIdentifiers)
{
    std::vector<int> pick(loadedIdentifiers.size(), -1);
    if (!listedNames.empty() && listedNames.size() == rectCount)
    {
        // Names A, B, C with b and C loaded give {1, 2}; an empty or unlisted identifier keeps -1.
        for (size_t record = 0; record < loadedIdentifiers.size(); ++record)
            for (size_t listed = 0; listed < listedNames.size(); ++listed)
                if (!loadedIdentifiers[record].IsEmpty() &&
                    listedNames[listed].CompareNoCase(loadedIdentifiers[record].GetString()) == 0)
                {
                    pick[record] = static_cast<int>(listed);
                    break;
                }
        return pick;
    }
    if (rectCount == loadedIdentifiers.size())
        for (size_t record = 0; record < pick.size(); ++record)
            pick[record] = static_cast<int>(record);
    return pick;
}
