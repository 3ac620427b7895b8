// The string table: English texts exactly as the program shows them. Each subsystem
// keeps its ids in a file of its own (strings_*.inc: lines of {id, "text"},).
#include "Messages.h"
#include <QCoreApplication>
#include <map>

namespace {
struct StringEntry {
    unsigned id;
    const char* text;
};
const StringEntry kStrings[] = {
#include "strings_app.inc"
#include "strings_appui.inc"
#include "strings_usb.inc"
#include "strings_link.inc"
#include "strings_vmsm.inc"
#include "strings_nvtool.inc"
#include "strings_nvimage.inc"
#include "strings_cmdtest.inc"
#include "strings_watermark.inc"
#include "strings_fontartist.inc"
};

const std::map<unsigned, const char*>& Table()
{
    static const std::map<unsigned, const char*> table = [] {
        std::map<unsigned, const char*> m;
        for (const auto& e : kStrings)
            m.emplace(e.id, e.text);
        return m;
    }();
    return table;
}
} // namespace

QString EnglishStringId(unsigned id)
{
    auto it = Table().find(id);
    return it == Table().end() ? QString() : QString::fromUtf8(it->second);
}

QString LoadStringId(unsigned id)
{
    auto it = Table().find(id);
    if (it == Table().end())
        return QString();
    return QCoreApplication::translate("StringTable", it->second);
}

std::vector<unsigned> AllStringIds()
{
    std::vector<unsigned> ids;
    for (const auto& kv : Table())
        ids.push_back(kv.first);
    return ids;
}
