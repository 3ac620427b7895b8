// Connect's identification: the input is the printer's reply to GS I C (model name),
// read byte by byte and as one block, and then its GS I 3 type bytes. The name found is
// looked up in the model table as Connect does.
#include "FuzzSupport.h"
#include "app/core/PrinterInfo.h"
#include "app/ui/TessalyDlg.h"
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tsyfuzz::Init(argc, argv);
    InitPrinterInfo(QStringLiteral("HW-460C"));
    return 0;
}

namespace {
void Identify(const QString& name, const std::uint8_t* typeBytes, std::size_t nTypeBytes)
{
    const QString target = QStringLiteral("HW-460C");
    _PRINTER_INFO* rec = CTessalyDlg::ResolveModel(target, name);
    if (!rec)
        return;
    TSY_FUZZ_CHECK(rec->strModelName.compare(target, Qt::CaseInsensitive) == 0, "only the target model is accepted");
    for (std::size_t i = 0; i < nTypeBytes; ++i) {
        if (CTessalyDlg::TypeByteAccepted(rec, typeBytes[i]))
            TSY_FUZZ_CHECK(typeBytes[i] != 0xFF, "an FF type byte is never taken");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly the bytes that arrived: a read past them is caught.
    const std::vector<BYTE> reply(data, data + size);
    const QString byteName = CTessalyDlg::ModelNameFromReply(reply.data(), reply.size(), true);
    TSY_FUZZ_CHECK(byteName.size() <= 128 && !byteName.contains(QLatin1Char('_')), "byte-wise name");
    const QString blockName = CTessalyDlg::ModelNameFromReply(reply.data(), reply.size(), false);
    TSY_FUZZ_CHECK(blockName.size() <= 15 && !blockName.contains(QChar(0)), "block name");
    // The type bytes follow the name's NUL.
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    const std::size_t from = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - data) + 1 : size;
    Identify(byteName, data + from, size - from);
    Identify(blockName, data + from, size - from);
    return 0;
}
