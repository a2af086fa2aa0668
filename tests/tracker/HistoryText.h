#pragma once
// The event history statbeacon.xml as the tracker writes it, with as many
// keys as asked: key i is i written as 32 hexadecimal digits, counted i + 1
// times. For the mutation runs' growth check and the load benchmark.
#include <cstdio>
#include <string>

namespace TrackerTest
{
inline std::string HistoryKey(size_t number)
{
    char key[33] = {};
    std::snprintf(key, sizeof key, "%032zx", number);
    return key;
}

inline std::string HistoryXml(size_t keys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n";
    for (size_t i = 0; i < keys; ++i)
        xml += "\t<" + HistoryKey(i) + ">" + std::to_string(i + 1) + "</" + HistoryKey(i) + ">\n";
    return xml + "</SimpleXMLElement>\n";
}
} // namespace TrackerTest
