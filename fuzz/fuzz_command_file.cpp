// The command test's command file (.bin) loader: the input is the file. Its bytes become
// the editor text; saving that text, or sending it with "Write Command", must give the
// same bytes back.
#include "FuzzSupport.h"
#include "cmdtest/CommandText.h"

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = tsyfuzz::Bytes(data, size);
    const QString text = BytesToCommandText(file);
    TSY_FUZZ_CHECK(text.size() == file.size() * 3, "three characters a byte");
    TSY_FUZZ_CHECK(CommandTextToFileBytes(text) == file, "save gives back the loaded bytes");
    TSY_FUZZ_CHECK(CommandTextToBytes(text) == file, "Write Command sends the loaded bytes");
    return 0;
}
