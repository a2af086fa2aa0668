#pragma once
// The software update task's small rules: which program an Application event
// names, and which offer an entry's tag selects.
#include <functional>
#include <optional>
#include <string>

namespace softrefresh
{
// The first EventData item of the event's XML whose text holds ":\" and names
// an existing file; empty when none does (or the text is no event).
[[nodiscard]] std::wstring ProgramPathFromEvent(const std::wstring& eventXml,
                                                const std::function<bool(const std::wstring&)>& fileExists);

// The offer an entry's tag selects: a decimal index (digits only) below the
// number of offers; nothing for any other tag.
[[nodiscard]] std::optional<size_t> OfferIndexFromTag(const std::wstring& tag, size_t offerCount);
} // namespace softrefresh
