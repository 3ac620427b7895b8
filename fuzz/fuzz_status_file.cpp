// The settings manager's status file (.sts) loader: the input is the file. A loaded
// status saved again must give back the bytes it came from (zero-padded, row 13 zero).
#include "FuzzSupport.h"
#include "vmsm/VMSMStatus.h"
#include <algorithm>
#include <cstring>

TSY_FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = tsyfuzz::WriteTempFile(QStringLiteral("input.sts"), data, size);
    _VMSM_STATUS st;
    for (int c = 0; c < VMSM_COLUMNS; ++c)
        st.nPin[VMSM_SWITCHES - 1][c] = 7;
    QString error;
    TSY_FUZZ_CHECK(LoadStatusFile(path, st, &error), "a readable file loads");
    for (int c = 0; c < VMSM_COLUMNS; ++c)
        TSY_FUZZ_CHECK(st.nPin[VMSM_SWITCHES - 1][c] == 7, "row 13 is not in the file");

    QByteArray expected(VMSM_STS_FILE_SIZE, '\0');
    std::memcpy(expected.data(), data, std::min<std::size_t>(size, VMSM_STS_FILE_SIZE));
    std::memset(expected.data() + VMSM_FILE_ROWS * VMSM_COLUMNS * 4, 0, VMSM_COLUMNS * 4);
    TSY_FUZZ_CHECK(StatusToFileImage(st) == expected, "save gives back the loaded bytes");
    return 0;
}
