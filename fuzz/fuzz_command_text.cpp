// The command test's hexadecimal text: the input is what the operator typed (UTF-8), and
// also the narrow text a command file is parsed from. The pair parser gets a buffer of
// exactly the room its contract promises, so a write past it is caught.
#include "FuzzSupport.h"
#include "cmdtest/CommandText.h"
#include <vector>

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray sent = CommandTextToBytes(text);
    TSY_FUZZ_CHECK(sent.size() <= 2 * text.size(), "at most two bytes a token");
    const QByteArray saved = CommandTextToFileBytes(text);
    TSY_FUZZ_CHECK(saved.size() <= text.size(), "at most one byte a character");
    // What was saved loads back as its own text, which saves to the same bytes.
    TSY_FUZZ_CHECK(CommandTextToFileBytes(BytesToCommandText(saved)) == saved, "saved bytes load and save unchanged");

    const int n = int(size);
    std::vector<BYTE> out(std::size_t(2) * size + 1, 0xAA);
    std::vector<char> narrow(data, data + size); // exactly the input: no terminator to lean on
    const int count = ParseHexText(out.data(), n, narrow.data());
    TSY_FUZZ_CHECK(count >= 0 && count <= n, "pair count within the text");
    TSY_FUZZ_CHECK(out[std::size_t(count)] == 0, "a 0 byte behind the pairs");
    return 0;
}
