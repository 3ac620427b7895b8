/*
 * Calls the shared helpers directly and checks their results: filling a combo box from separated
 * text, converting between wide and byte strings, resizing a heap buffer and finding folders. The
 * conversion tests fill the output with '#' first, so the first '#' left over shows where writing
 * stopped. The string table test goes through the global g_strMessage, which the call overwrites
 * and the test clears beforehand. The buffer tests own the block that GrowBuffer hands back and
 * free it themselves, except after a failed call, which has already done so.
 */
#include "app/core/SharedFunctions.h"
#include "res/Messages.h"
#include <QComboBox>
#include <QCoreApplication>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QStringList Items(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

TEST(FillCombo, SplitsTrimsAndSkipsEmptyPieces)
{
    QComboBox combo;
    combo.addItem("old");
    // The last argument caps the number of entries, and 0 or a negative value means no cap: with
    // 1, the same text stops after A. The box is emptied before filling, so "old" does not
    // survive.
    FillComboFromText(";A; ;;B;", &combo, 0);
    EXPECT_EQ(QStringList({"A", "B"}), Items(combo));
    FillComboFromText(";A; ;;B;", &combo, 1);
    EXPECT_EQ(QStringList({"A"}), Items(combo));
    FillComboFromText("  x y ;z", &combo, -1);
    EXPECT_EQ(QStringList({"x y", "z"}), Items(combo));
    FillComboFromText("", &combo, 0);
    EXPECT_EQ(0, combo.count());
}

TEST(FillCombo, FromTheStringTableThroughTheSharedText)
{
    QComboBox combo;
    g_strMessage.clear();
    FillComboFromString(234, &combo, 0);
    EXPECT_EQ(EnglishStringId(234), g_strMessage);
    ASSERT_EQ(12, combo.count());
    EXPECT_EQ(QString("Chinese - Simplified"), combo.itemText(0));
    EXPECT_EQ(QString("Spanish"), combo.itemText(11));
    FillComboFromString(234, &combo, 3);
    EXPECT_EQ(3, combo.count());
    // An id without a string leaves the box empty instead of keeping the three entries from
    // before.
    FillComboFromString(999999, &combo, 0);
    EXPECT_EQ(0, combo.count());
}

TEST(Conversions, AnsiToWideCountsAndLimits)
{
    wchar_t out[8];
    std::wmemset(out, L'#', 8);
    EXPECT_EQ(5, AnsiToWide(out, "abcde", 5));
    EXPECT_EQ(0, std::wmemcmp(out, L"abcde", 5));
    EXPECT_EQ(L'#', out[5]); // nothing written past the size: no terminator

    std::wmemset(out, L'#', 8);
    // One element too few is a failure: the result is -1 and the four elements that were offered
    // are zeroed, so no partial text is left.
    EXPECT_EQ(-1, AnsiToWide(out, "abcde", 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(L'\0', out[i]);
    EXPECT_EQ(L'#', out[4]);

    std::wmemset(out, L'#', 8);
    EXPECT_EQ(5, AnsiToWide(out, "abcde", 6));
    EXPECT_EQ(L'\0', out[5]);

    // UTF-8 is the system code page: two bytes, one character.
    std::wmemset(out, L'#', 8);
    EXPECT_EQ(2, AnsiToWide(out, "\xC3\xA4x", 8));
    EXPECT_EQ(L'\u00E4', out[0]);
    EXPECT_EQ(0, AnsiToWide(out, "", 8));
    EXPECT_EQ(0, AnsiToWide(out, nullptr, 8));
    // No room for a non-empty text is a failure, unlike empty or null input, which converts to a
    // count of 0.
    EXPECT_EQ(-1, AnsiToWide(out, "a", 0));
}

TEST(Conversions, WideToAnsiCountsBytes)
{
    char out[8];
    std::memset(out, '#', 8);
    EXPECT_EQ(3, WideToAnsi(out, L"\u00E4x", 3));
    EXPECT_EQ(0, std::memcmp(out, "\xC3\xA4x", 3));
    EXPECT_EQ('#', out[3]);

    std::memset(out, '#', 8);
    // The first character alone would fit in two bytes, but a text that does not fit whole leaves
    // zeros only.
    EXPECT_EQ(-1, WideToAnsi(out, L"\u00E4x", 2));
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ('\0', out[1]);
    EXPECT_EQ('#', out[2]);

    std::memset(out, '#', 8);
    EXPECT_EQ(5, WideToAnsi(out, L"hello", 8));
    EXPECT_STREQ("hello", out);
    EXPECT_EQ(0, WideToAnsi(out, L"", 8));
}

TEST(Buffers, GrowBufferKeepsContents)
{
    BYTE* buf = nullptr;
    int size = 7; // ignored without a buffer
    ASSERT_EQ(TRUE, GrowBuffer(10, &buf, &size));
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(10, size);
    for (int i = 0; i < 10; ++i)
        buf[i] = BYTE(i + 1);
    // The first argument is added to the current size, so 10 + 5 gives 15. The block may move,
    // which is why the pointer is passed by address.
    ASSERT_EQ(TRUE, GrowBuffer(5, &buf, &size));
    EXPECT_EQ(15, size);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i + 1, buf[i]);
    ASSERT_EQ(TRUE, GrowBuffer(0, &buf, &size));
    EXPECT_EQ(15, size);
    std::free(buf);
}

TEST(Buffers, GrowBufferFailureFreesTheOldBlock)
{
    BYTE* buf = nullptr;
    int size = 0;
    ASSERT_EQ(TRUE, GrowBuffer(16, &buf, &size));
    // A size that overflows an int cannot be allocated.
    EXPECT_EQ(FALSE, GrowBuffer(INT_MAX, &buf, &size));
    EXPECT_EQ(nullptr, buf);
    EXPECT_EQ(0, size);

    ASSERT_EQ(TRUE, GrowBuffer(16, &buf, &size));
    // 16 - 17 gives -1, which fails like the overflow above. Pointer and size are reset to null
    // and 0, so the same variables can start a new buffer.
    EXPECT_EQ(FALSE, GrowBuffer(-17, &buf, &size));
    EXPECT_EQ(nullptr, buf);
    EXPECT_EQ(0, size);

    // A shrink copies only what fits.
    ASSERT_EQ(TRUE, GrowBuffer(16, &buf, &size));
    std::memset(buf, 0xAB, 16);
    ASSERT_EQ(TRUE, GrowBuffer(-12, &buf, &size));
    EXPECT_EQ(4, size);
    EXPECT_EQ(0xAB, buf[3]);
    std::free(buf);
}

TEST(Paths, FolderOfPathAndExeDirectory)
{
    EXPECT_EQ(QString("C:\\Tools"), FolderOfPath("C:\\Tools\\x.exe"));
    EXPECT_EQ(QString("/opt/tools"), FolderOfPath("/opt/tools/x"));
    EXPECT_EQ(QString(), FolderOfPath("x"));
    QString folder = "old";
    QString& r = GetExeDirectory(folder);
    EXPECT_EQ(&folder, &r);
    EXPECT_EQ(QCoreApplication::applicationDirPath(), folder);
    EXPECT_EQ(FALSE, IsWin9x());
}

} // namespace
