// Connect's identification: the input is what the printer sends back to GS I C (model
// name) and GS I 3 (type byte), read through the reply reader byte by byte and as
// blocks, with Connect's limits. The name found is looked up in the model table as
// Connect does.
#include "FuzzReplyPort.h"
#include "FuzzSupport.h"
#include "app/core/PrinterInfo.h"
#include "app/core/Identify.h"
#include "link/ReplyReader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tsyfuzz::Init(argc, argv);
    InitPrinterInfo(QString::fromLatin1(TARGET_MODEL_NAME));
    return 0;
}

namespace {
void IdentifyFrom(const std::uint8_t* data, std::size_t size, ReplyArrival arrival)
{
    tsyfuzz::ReplyScope scope(data, size, arrival);
    ReplyReader::Text text;
    text.pauseMs = 200;
    text.nMaxBytes = 128;
    text.nBlockSize = 16;
    text.againWhenEmpty = true;
    const QByteArray name = ReplyReader::ReadText(arrival, text);
    if (arrival == ReplyArrival::Block)
        TSY_FUZZ_CHECK(name.size() <= 15 && !name.contains('\0'), "block name");
    else
        TSY_FUZZ_CHECK(name.size() <= 128 && !name.contains('_'), "byte-wise name");

    const QString target = QString::fromLatin1(TARGET_MODEL_NAME);
    _PRINTER_INFO* rec = Identify::ResolveModel(target, QString::fromLatin1(name));
    if (!rec)
        return;
    TSY_FUZZ_CHECK(rec->strModelName.compare(target, Qt::CaseInsensitive) == 0, "only the target model is accepted");
    ReplyReader::TypeByte type;
    type.nBlockSize = 16;
    type.pauseMs = arrival == ReplyArrival::Block ? 200 : 100;
    type.furtherReads = arrival == ReplyArrival::Block ? 0 : 10;
    type.pauseBeforeEachMs = 100;
    ReplyReader::ReadTypeByte(
        arrival,
        [rec](BYTE b) {
            const bool ok = Identify::TypeByteAccepted(rec, b);
            TSY_FUZZ_CHECK(!ok || b != 0xFF, "an FF type byte is never taken");
            return ok;
        },
        type);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IdentifyFrom(data, size, ReplyArrival::ByteByByte);
    IdentifyFrom(data, size, ReplyArrival::Block);
    return 0;
}
