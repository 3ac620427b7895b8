// Watermark files: exact bytes, round trips and refused files; the object record's
// rectangle rules.
#include "common/FifoWatch.h"
#include "common/HeldAccess.h"
#include "common/MessageRecorder.h"
#include "sim/SimPrinter.h"
#include "watermark/LayerPictures.h"
#include "watermark/WatermarkFile.h"
#include "watermark/WatermarkView.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using tsysim::B;
using tsysim::Bytes;
using tsysim::HexDiff;
using tsysim::operator+;

namespace {

Bytes ToBytes(const QByteArray& a)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(a.constData()),
                 reinterpret_cast<const std::uint8_t*>(a.constData()) + a.size());
}
QByteArray ToArray(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}
// Four bytes, lowest first. The value goes through an unsigned type so that shifting a negative
// number is well defined: -2 becomes FE FF FF FF.
Bytes Int32(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}
// The short string form: the tag FF FE FF, a one-byte length counted in characters, then two bytes
// per character. "Hi" gives FF FE FF 02 48 00 69 00. It holds for ASCII text of at most 254
// characters, because a length byte of FF announces a longer form (see StringLengthForms).
Bytes Utf16(const std::string& s)
{
    Bytes out{0xFF, 0xFE, 0xFF, std::uint8_t(s.size())};
    for (char c : s) {
        out.push_back(std::uint8_t(c));
        out.push_back(0);
    }
    return out;
}
// A font record of 92 bytes: five integers (20), eight single bytes, and a face name of 32
// two-byte units. The name is padded with zeros to its fixed width, and anything past 32
// characters is cut, so the record's size does not depend on the face.
Bytes FontBytes(std::int32_t height, std::int32_t escapement, const std::string& face)
{
    // The fixed 700 is the weight and the first of the eight single bytes the italic flag;
    // HandMadeFileReadsEveryField expects both back.
    Bytes out = Int32(height) + Int32(0) + Int32(escapement) + Int32(0) + Int32(700) +
                B({1, 0, 0, 1, 2, 1, 0, 0});
    for (int i = 0; i < 32; ++i) {
        out.push_back(i < int(face.size()) ? std::uint8_t(face[std::size_t(i)]) : 0);
        out.push_back(0);
    }
    return out;
}

// A hand-made file: a text whose two colours differ, a rectangle and a type code 7.
Bytes HandMadeFile()
{
    // The name, a header value (77), the object count (3) and the brightness (30) come first. Each
    // object starts with its type and four rectangle edges. The text adds its string, first
    // colour, font, second colour and rotation; the rectangle adds line width, line colour and
    // fill. Type 7 has nothing after its edges, so a reader that expected more there would run off
    // the end.
    return Utf16("Logo") + Int32(77) + Int32(3) + Int32(30) +
           Int32(1) + Int32(5) + Int32(6) + Int32(105) + Int32(56) + Utf16("Hi") + Int32(0x0000FF) +
           FontBytes(-20, 900, "Arial") + Int32(0x00FF00) + Int32(1) +
           Int32(3) + Int32(-2) + Int32(0) + Int32(10) + Int32(8) + Int32(2) + Int32(0) + Int32(-1) +
           Int32(7) + Int32(1) + Int32(2) + Int32(3) + Int32(4);
}

} // namespace

TEST(WatermarkFile, NewDocumentIsFiftyBytes)
{
    const QByteArray got = StoreWatermarkFile(QStringLiteral("KORVANT Watermark"), 100, 50, LayerList{});
    // The name has 17 characters, so it takes 4 + 34 = 38 bytes; three integers of 4 bytes make
    // 50. The middle one is the object count, 0 for an empty list.
    const Bytes expected = Utf16("KORVANT Watermark") + Int32(100) + Int32(0) + Int32(50);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(ToBytes(got), expected) << HexDiff(ToBytes(got), expected);
}

TEST(WatermarkFile, StringLengthForms)
{
    struct Case {
        int length;
        Bytes prefix;
    };
    // The lengths sit around the change of form. 254 is the last that fits the single byte; from
    // 255 on that byte is FF and a 16-bit length follows, low byte first, so 300 (0x012C) is
    // written 2C 01.
    const Case cases[] = {
        {0, B({0xFF, 0xFE, 0xFF, 0x00})},
        {254, B({0xFF, 0xFE, 0xFF, 0xFE})},
        {255, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00})},
        {300, B({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01})},
    };
    for (const Case& c : cases) {
        QByteArray out;
        const QString s(c.length, QChar(u'x'));
        ArchiveWriteString(out, s);
        const Bytes got = ToBytes(out);
        ASSERT_EQ(got.size(), c.prefix.size() + 2 * std::size_t(c.length)) << c.length;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + std::ptrdiff_t(c.prefix.size())), c.prefix) << c.length;
        // Read back through a whole file: the name field.
        WatermarkFileData d;
        // The three integers complete the smallest valid file: header value 1, no objects,
        // brightness 9. A wrongly read length would shift them and make the parse fail or return
        // another name.
        ASSERT_TRUE(ParseWatermarkFile(out + ToArray(Int32(1) + Int32(0) + Int32(9)), d)) << c.length;
        EXPECT_EQ(d.strName, s);
    }
}

// Text is kept as the code units the file holds: one that looks like a byte-order mark
// at the start, or half a surrogate pair, comes back and is saved again unchanged.
TEST(WatermarkFile, StringsKeepEveryCodeUnit)
{
    // In the file U+FEFF is stored as FF FE, the same two bytes that open the string tag; U+FFFE
    // is its byte-swapped twin, and U+D800 is a high surrogate with no partner. A general UTF-16
    // decoder may swallow or replace such units.
    for (const char16_t first : {u'\uFEFF', u'\uFFFE', u'\xD800'}) {
        const QString s = QString(QChar(first)) + QStringLiteral("Shop");
        QByteArray out;
        ArchiveWriteString(out, s);
        const QByteArray file = out + ToArray(Int32(1) + Int32(0) + Int32(9));
        WatermarkFileData d;
        ASSERT_TRUE(ParseWatermarkFile(file, d)) << int(first);
        EXPECT_EQ(d.strName, s) << int(first);
        // Comparing whole files also covers the writer: a unit lost or replaced on the way out
        // would change the bytes even though the parsed name was right.
        EXPECT_EQ(StoreWatermarkFile(d.strName, d.nHeaderValue, d.nBrightness, d.layers), file) << int(first);
    }
}

TEST(WatermarkFile, HandMadeFileReadsEveryField)
{
    WatermarkFileData d;
    ASSERT_TRUE(ParseWatermarkFile(ToArray(HandMadeFile()), d));
    EXPECT_EQ(d.strName, QStringLiteral("Logo"));
    EXPECT_EQ(d.nHeaderValue, 77);
    EXPECT_EQ(d.nBrightness, 30);
    ASSERT_EQ(d.layers.size(), 3u);
    const _LAYER_INFO& t = *d.layers[0];
    EXPECT_EQ(t.nType, LAYER_TEXT);
    EXPECT_EQ(t.strText, QStringLiteral("Hi"));
    EXPECT_EQ(t.crText, 0x00FF00u) << "the second colour is the one used";
    EXPECT_EQ(t.nRotate, 1);
    EXPECT_EQ(t.lfFont.lfHeight, -20);
    EXPECT_EQ(t.lfFont.lfEscapement, 900);
    EXPECT_EQ(t.lfFont.lfWeight, 700);
    EXPECT_EQ(t.lfFont.lfItalic, 1);
    EXPECT_EQ(t.lfFont.FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(t.rcPos, (LayerRect{5, 6, 105, 56})) << "the stored rectangle replaces the computed one";
    const _LAYER_INFO& r = *d.layers[1];
    EXPECT_EQ(r.nType, LAYER_RECTANGLE);
    EXPECT_EQ(r.rcPos, (LayerRect{-2, 0, 10, 8}));
    EXPECT_EQ(r.nLineWidth, 2);
    EXPECT_EQ(r.crLine, 0u);
    // The file holds -1 here. Colours are unsigned, so it must come back with all 32 bits set.
    EXPECT_EQ(r.crFill, 0xFFFFFFFFu);
    // An unknown type code is no error: the object is kept with its code and rectangle, and the
    // rewrite below must put it back unchanged.
    EXPECT_EQ(d.layers[2]->nType, 7);
    EXPECT_EQ(d.layers[2]->rcPos, (LayerRect{1, 2, 3, 4}));

    // Written again, the file differs only in the first text colour.
    Bytes expected = HandMadeFile();
    // The name takes 4 + 8 = 12 bytes, the three header integers 12, type and rectangle 20, and
    // "Hi" 8, so the first colour starts at byte 52.
    const std::size_t firstColour = 12 + 12 + 20 + 8; // name, three ints, type and rectangle, "Hi"
    // A loaded text keeps one colour, the second, and the writer puts it in both places; the
    // expected bytes are patched to match. The temporary from Int32 lives until the end of the
    // statement, so its iterator is still valid during the copy.
    std::copy_n(Int32(0x00FF00).begin(), 4, expected.begin() + std::ptrdiff_t(firstColour));
    const Bytes again = ToBytes(StoreWatermarkFile(d.strName, d.nHeaderValue, d.nBrightness, d.layers));
    EXPECT_EQ(again, expected) << HexDiff(again, expected);
}

TEST(WatermarkFile, StringWithoutTagIsEightBit)
{
    // Without the FF FE FF tag the first byte is itself the length, here 3, and each character
    // takes one byte.
    const Bytes file = B({3, 'a', 'b', 'c'}) + Int32(100) + Int32(0) + Int32(50);
    WatermarkFileData d;
    ASSERT_TRUE(ParseWatermarkFile(ToArray(file), d));
    EXPECT_EQ(d.strName, QStringLiteral("abc"));
}

TEST(WatermarkFile, EveryTruncationAndImpossibleCountIsRefused)
{
    const Bytes full = HandMadeFile();
    // Each proper prefix is tried, from the empty file to one missing only its last byte, so the
    // cut falls inside every kind of field once.
    for (std::size_t n = 0; n < full.size(); ++n) {
        WatermarkFileData d;
        // A marker value: a refused file must leave the caller's data as it was, even when the
        // name and several objects had been read before the cut.
        d.strName = QStringLiteral("untouched");
        EXPECT_FALSE(ParseWatermarkFile(ToArray(Bytes(full.begin(), full.begin() + std::ptrdiff_t(n))), d)) << n;
        EXPECT_EQ(d.strName, QStringLiteral("untouched"));
        EXPECT_TRUE(d.layers.empty());
    }
    // Counts and lengths have to be checked against the bytes that remain before they are used to
    // reserve memory or loop. The third case walks through all the length forms: FF, then FFFF,
    // then a 32-bit length of 0x7FFFFFFF.
    const Bytes garbled[] = {
        Utf16("x") + Int32(100) + Int32(-1) + Int32(50),           // negative count
        Utf16("x") + Int32(100) + Int32(0x7FFFFFFF) + Int32(50),   // count far beyond the bytes
        B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + Int32(0), // 2 G characters
        B({0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x10}) + Int32(0),       // 4096 characters, 4 bytes
    };
    for (const Bytes& g : garbled) {
        WatermarkFileData d;
        EXPECT_FALSE(ParseWatermarkFile(ToArray(g), d)) << tsysim::Hex(g);
    }
}

TEST(WatermarkFile, RoundTripKeepsOrderAndPicturesReloadFromTheirPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bmp = dir.filePath(QStringLiteral("dot.bmp"));
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    ASSERT_TRUE(img.save(bmp, "BMP"));

    LayerList layers;
    auto pic = std::make_unique<_LAYER_INFO>();
    pic->rcPos = {10, 20, 100, 100};
    ASSERT_TRUE(pic->LoadBitmap(bmp));
    // Loading keeps the top left corner and takes the size from the picture, replacing the old
    // right and bottom edges: 10 + 3 = 13 and 20 + 2 = 22.
    EXPECT_EQ(pic->rcPos, (LayerRect{10, 20, 13, 22}));
    auto gone = std::make_unique<_LAYER_INFO>();
    // The fields are set by hand because no file exists at this path to load. This stands for a
    // picture moved away after the document was saved.
    gone->nType = LAYER_BITMAP;
    gone->strBitmapPath = dir.filePath(QStringLiteral("moved.bmp"));
    gone->rcPos = {1, 1, 9, 9};
    auto text = std::make_unique<_LAYER_INFO>();
    LayerFont f;
    f.lfHeight = -30;
    f.SetFaceName(QStringLiteral("DejaVu Sans"));
    // 300 characters exceed the one-byte length, so the long string form is exercised inside an
    // object as well, with a character outside ASCII.
    text->SetText(QString(300, QChar(u'\u00e9')), f, 0x123456, 3, 12);
    auto ell = std::make_unique<_LAYER_INFO>();
    ell->nType = LAYER_ELLIPSE;
    ell->nLineWidth = 4;
    ell->crLine = 0x0000FF;
    ell->crFill = 0xFFFFFF;
    // The order here differs from the order of creation and fixes the indexes used below: 0 text,
    // 1 loaded picture, 2 missing picture, 3 ellipse. After the moves the four local pointers are
    // empty, so the checks go through the list.
    layers.push_back(std::move(text));
    layers.push_back(std::move(pic));
    layers.push_back(std::move(gone));
    layers.push_back(std::move(ell));

    const QByteArray bytes = StoreWatermarkFile(QStringLiteral("n"), 100, 70, layers);
    WatermarkFileData d;
    ASSERT_TRUE(ParseWatermarkFile(bytes, d));
    ASSERT_EQ(d.layers.size(), 4u);
    EXPECT_FALSE(d.layers[1]->hBitmap) << "parsing reads no picture";
    // Pictures are fetched in this separate step after parsing. Rectangles are compared only
    // afterwards, so the check also shows that opening a picture, or failing to, leaves the stored
    // rectangle alone.
    CLayerPictures().Open(d.layers);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.layers[i]->nType, layers[i]->nType) << i;
        EXPECT_EQ(d.layers[i]->rcPos, layers[i]->rcPos) << i;
    }
    EXPECT_EQ(d.layers[0]->strText, layers[0]->strText);
    EXPECT_TRUE(d.layers[0]->lfFont == f);
    EXPECT_EQ(d.layers[0]->crText, 0x123456u);
    EXPECT_EQ(d.layers[0]->nRotate, 3);
    EXPECT_EQ(d.layers[1]->hBitmap->size, QSize(3, 2));
    EXPECT_FALSE(d.layers[2]->hBitmap);
    EXPECT_EQ(d.layers[2]->strBitmapPath, layers[2]->strBitmapPath) << "a moved picture keeps its path";
    EXPECT_EQ(d.layers[3]->nLineWidth, 4);
    EXPECT_EQ(d.layers[3]->crLine, 0x0000FFu);
    EXPECT_EQ(d.layers[3]->crFill, 0xFFFFFFu);
    EXPECT_EQ(d.nBrightness, 70);
}

// A picture path that names a pipe: opening it would wait for a writer for ever. The
// object keeps its path and stays without a picture, and the pipe is never opened.
TEST(WatermarkFile, PictureThatIsAPipeIsNotOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("p"));
    FifoWatch watch(pipe);
    ASSERT_TRUE(watch.Created());
    const std::string path = pipe.toStdString();
    // One object of type 0 with the rectangle 0, 0, 8, 8, followed by its picture path. The path
    // goes through Utf16, so the temporary folder's name has to be ASCII and the whole path
    // shorter than 255 characters.
    const Bytes file = Utf16("") + Int32(100) + Int32(1) + Int32(50) + Int32(0) + Int32(0) + Int32(0) + Int32(8) +
                       Int32(8) + Utf16(path);
    WatermarkFileData d;
    ASSERT_TRUE(ParseWatermarkFile(ToArray(file), d));
    ASSERT_EQ(d.layers.size(), 1u);
    CLayerPictures().Open(d.layers);
    EXPECT_FALSE(d.layers[0]->hBitmap);
    EXPECT_EQ(d.layers[0]->strBitmapPath, pipe);
    // The loader is also called directly, so that the pipe is refused there too and not only by
    // the step that walks the list. The watch is asked last to cover both calls.
    EXPECT_TRUE(LoadPictureFile(pipe, {QRect(0, 0, 8, 8)}).empty());
    EXPECT_FALSE(watch.ReaderSeen());
}

TEST(LayerInfo, TextRectangleFollowsOrientation)
{
    _LAYER_INFO l;
    l.SetText(QStringLiteral("TEXT"), LayerFont{}, 0, 0, 10);
    // Codes 0 and 3 share one orientation, 1 and 2 the other. Changing between the two swaps width
    // and height, 140 by 150 against 150 by 140; changing within one leaves the rectangle alone.
    EXPECT_EQ(l.rcPos, (LayerRect{0, 0, 140, 150}));
    l.SetText(QStringLiteral("TEXT"), LayerFont{}, 0, 3, 10); // same class: unchanged
    EXPECT_EQ(l.rcPos, (LayerRect{0, 0, 140, 150}));
    l.SetText(QStringLiteral("TEXT"), LayerFont{}, 0, 2, 10);
    EXPECT_EQ(l.rcPos, (LayerRect{0, 0, 150, 140}));
    l.SetText(QStringLiteral("TEXT"), LayerFont{}, 0, 0, 10);
    EXPECT_EQ(l.rcPos, (LayerRect{0, 0, 140, 150}));
    _LAYER_INFO v;
    // Half the characters at twice the size: 2 x 20 equals the 4 x 10 above, and the same pair of
    // sides results.
    v.SetText(QStringLiteral("AB"), LayerFont{}, 0, 1, 20);
    EXPECT_EQ(v.rcPos, (LayerRect{0, 0, 150, 140}));

    // "No rotation" and codes without a meaning belong to neither orientation.
    struct Case {
        int from, to;
    };
    // In each pair the old code, the new code or both lie outside 0 to 3. The pairs 5 to 1 and 7
    // to 0 show that a valid new code is not enough: the old one must be valid too before the
    // rectangle is fitted. The new code is stored in any case.
    for (const Case& c : {Case{-1, -1}, Case{-1, 5}, Case{0, -1}, Case{1, -1}, Case{5, 1}, Case{7, 0}}) {
        _LAYER_INFO l2;
        l2.nRotate = c.from;
        l2.SetText(QStringLiteral("TEXT"), LayerFont{}, 0, c.to, 10);
        EXPECT_EQ(l2.rcPos, (LayerRect{0, 0, 100, 100})) << c.from << " -> " << c.to;
        EXPECT_EQ(l2.nRotate, c.to);
    }
}

TEST(LayerInfo, HandleSquares)
{
    _LAYER_INFO l;
    l.rcPos = {10, 20, 31, 41};
    // Handles are 8 by 8 squares centred on the corners and edge midpoints, numbered from 1 row by
    // row, left to right, with the centre left out. The sides are 21 long so that the midpoint
    // must be rounded: (10 + 31) / 2 gives 20, hence 16 to 24 for handle 2.
    const LayerRect expected[8] = {{6, 16, 14, 24},  {16, 16, 24, 24}, {27, 16, 35, 24}, {6, 26, 14, 34},
                                   {27, 26, 35, 34}, {6, 37, 14, 45},  {16, 37, 24, 45}, {27, 37, 35, 45}};
    for (int h = 1; h <= 8; ++h) {
        LayerRect r;
        l.GetHandleRect(h, &r);
        EXPECT_EQ(r, expected[h - 1]) << h;
    }
}

TEST(WatermarkViewFile, UnreadableOrGarbledFileLeavesTheDocument)
{
    MessageRecorder rec;
    QTemporaryDir dir;
    CWatermarkView view(nullptr);
    // A document with known content, one line object and brightness 20, to show whether a refused
    // file changed anything.
    view.m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
    view.m_listLayers.front()->nType = LAYER_LINE;
    view.m_nBrightness = 20;

    const QString bad = dir.filePath(QStringLiteral("bad.kwi"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const Bytes file = HandMadeFile();
    // Three bytes short, the cut falls in the last integer of the third object. Two whole objects
    // precede it, and none of them may reach the view.
    f.write(ToArray(Bytes(file.begin(), file.end() - 3)));
    // Closing writes out what QFile still buffers; the view opens the file by its path and would
    // otherwise see less.
    f.close();
    for (const QString& path : {bad, dir.filePath(QStringLiteral("missing.kwi"))}) {
        rec.Clear();
        EXPECT_FALSE(view.OpenFile(path));
        // Exactly one message per refused file; the recorder was cleared at the top of the loop,
        // so a report from the first path cannot stand in for the second.
        EXPECT_EQ(rec.Ids(), std::vector<unsigned>{475});
        ASSERT_EQ(view.m_listLayers.size(), 1u);
        EXPECT_EQ(view.m_listLayers.front()->nType, LAYER_LINE);
        EXPECT_EQ(view.m_nBrightness, 20);
    }

    // Saved and opened again, through the view.
    const QString good = dir.filePath(QStringLiteral("good.kwi"));
    ASSERT_TRUE(view.SaveFile(good));
    // The view is emptied first, so the object and the brightness found afterwards can only have
    // come from the file.
    view.m_listLayers.clear();
    view.m_nBrightness = 0;
    ASSERT_TRUE(view.OpenFile(good));
    ASSERT_EQ(view.m_listLayers.size(), 1u);
    EXPECT_EQ(view.m_nBrightness, 20);
    EXPECT_EQ(view.m_strName, QStringLiteral("KORVANT Watermark"));
    // Opening a missing file for both reading and writing could create it, so its absence is
    // checked after the attempt.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.kwi")))) << "opening creates nothing";

    // A file that may be read but not written is refused (not testable as root).
    if (geteuid() != 0) {
        // Root may write whatever the permission bits say, so this refusal can only be seen under
        // another user.
        ASSERT_TRUE(QFile::setPermissions(good, QFileDevice::ReadOwner));
        rec.Clear();
        view.m_listLayers.clear();
        EXPECT_FALSE(view.OpenFile(good));
        EXPECT_EQ(rec.Ids(), std::vector<unsigned>{475});
        EXPECT_TRUE(view.m_listLayers.empty());
        QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    rec.Clear();
    // The folders in this path do not exist, so the file cannot be created. Saving reports the
    // same 475 as opening.
    EXPECT_FALSE(view.SaveFile(dir.filePath(QStringLiteral("no/such/folder.kwi"))));
    EXPECT_EQ(rec.Ids(), std::vector<unsigned>{475});

    // A pipe is no watermark file: reading it would wait for ever. (Opened for reading
    // and writing, it would only end after the 64 MB the view reads at most.)
    const QString pipe = dir.filePath(QStringLiteral("pipe.kwi"));
    FifoWatch watch(pipe, 64 * 1024 * 1024);
    ASSERT_TRUE(watch.Created());
    rec.Clear();
    EXPECT_FALSE(view.OpenFile(pipe));
    EXPECT_EQ(rec.Ids(), std::vector<unsigned>{475});
    EXPECT_EQ(view.m_nBrightness, 20);
    EXPECT_FALSE(watch.ReaderSeen());
}

// A page of thousands of objects opens whole; a file past 64 MB is no watermark file,
// whatever its first bytes say. The files are that page followed by zeros (sparse, so
// they cost no disk), which the parser ignores.
TEST(WatermarkViewFile, APageOpensWholeUpTo64MBAndNoFileBeyond)
{
    LayerList stored;
    for (int i = 0; i < 3000; ++i) {
        stored.push_back(std::make_unique<_LAYER_INFO>());
        _LAYER_INFO& l = *stored.back();
        // Relies on the three type codes being consecutive, starting with the line.
        l.nType = LAYER_LINE + i % 3; // lines, rectangles and ellipses
        // Each object gets its own values, so one that is lost, doubled or out of order is
        // noticed. Object 1000 gets the edges 1000, -1000, 2000 and 423; the negative top also
        // checks that signs survive.
        l.rcPos = {i, -i, 2 * i, i % 577};
        l.nLineWidth = i % 9;
        l.crLine = COLORREF(i);
        l.crFill = COLORREF(~i);
    }
    const QByteArray bytes = StoreWatermarkFile(QStringLiteral("many"), 100, 40, stored);
    // Guards the test itself: the page has to be larger than 64 KB for the first case to mean
    // anything. At 32 bytes for a rectangle, 3000 such objects come to about 96,000 bytes.
    ASSERT_GT(bytes.size(), 64 * 1024);
    // The index of the first object that differs from the stored ones, -1 when none does.
    auto firstDifference = [&](const LayerList& layers) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // The bounds test has to stay first: it ends the condition before layers[i] is touched
            // when the list is too short.
            if (i >= layers.size() || layers[i]->nType != stored[i]->nType || !(layers[i]->rcPos == stored[i]->rcPos)
                || layers[i]->nLineWidth != stored[i]->nLineWidth || layers[i]->crLine != stored[i]->crLine
                || layers[i]->crFill != stored[i]->crFill)
                return int(i);
        }
        // All stored objects matched, so only surplus ones can remain; their first index, 3000, is
        // returned then.
        return layers.size() == stored.size() ? -1 : int(stored.size());
    };

    struct Case {
        const char* name;
        qint64 size;
        bool opens;
    };
    // The limit is inclusive: a file of exactly kMaxWatermarkFileBytes opens, one byte more is
    // refused although the page at its start is the same.
    const Case cases[] = {
        {"the page alone, past 64 KB", bytes.size(), true},
        {"zeros up to 64 MB", kMaxWatermarkFileBytes, true},
        {"zeros up to 64 MB and a byte", kMaxWatermarkFileBytes + 1, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("page.kwi"));
        {
            // The inner block closes the file before it is read back by path.
            QFile f(path);
            // All cases reuse one path. Truncating removes the previous case's zeros, so each file
            // is built from nothing.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(bytes.size(), f.write(bytes));
            // For the first case the size already fits and nothing changes; for the others the
            // file grows, and the added part reads as zeros.
            ASSERT_TRUE(f.resize(c.size));
        }
        WatermarkFileData d;
        d.strName = QStringLiteral("untouched");
        EXPECT_EQ(c.opens, ReadWatermarkFile(path, d));
        EXPECT_EQ(c.opens ? "many" : "untouched", d.strName.toStdString());
        if (c.opens)
            EXPECT_EQ(-1, firstDifference(d.layers));
        else
            EXPECT_TRUE(d.layers.empty());

        MessageRecorder rec;
        CWatermarkView view(nullptr);
        view.m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
        // The page holds no text object, so finding one afterwards proves that the old document is
        // still there.
        view.m_listLayers.front()->nType = LAYER_TEXT;
        EXPECT_EQ(c.opens, bool(view.OpenFile(path)));
        EXPECT_EQ(c.opens ? std::vector<unsigned>{} : std::vector<unsigned>{475}, rec.Ids());
        if (c.opens) {
            EXPECT_EQ(-1, firstDifference(view.m_listLayers));
            EXPECT_EQ(40, view.m_nBrightness);
        } else {
            ASSERT_EQ(1u, view.m_listLayers.size());
            EXPECT_EQ(LAYER_TEXT, view.m_listLayers.front()->nType);
        }
    }
}

// A file cut short while it is read is refused, by the reader and by the tool's Open,
// though what is left of it is a whole page: the read must take all the file held.
TEST(WatermarkViewFile, AFileCutShortWhileItIsReadIsRefused)
{
    LayerList stored;
    stored.push_back(std::make_unique<_LAYER_INFO>());
    stored.back()->nType = LAYER_RECTANGLE;
    stored.back()->rcPos = {1, 2, 30, 40};
    const QByteArray page = StoreWatermarkFile(QStringLiteral("whole"), 100, 40, stored);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.kwi"));
    // truncate() wants the name as the file system's bytes. The array is a named variable because
    // the callback takes its pointer later, when the file is being read.
    const QByteArray name = QFile::encodeName(path);
    for (const bool tool : {false, true}) {
        SCOPED_TRACE(tool ? "opened in the tool" : "read");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The 64 zeros are surplus that the parser ignores. Once they are cut off, the
            // remaining bytes still parse, so only comparing the amount read with the file's size
            // can reveal the change.
            ASSERT_EQ(page.size() + 64, f.write(page + QByteArray(64, '\0')));
        }
        WhileAccessWaits cut(path, WhileAccessWaits::Read, [&] { return ::truncate(name.constData(), page.size()) == 0; });
        // The skip returns from the whole test, so the second pass is not tried either.
        if (!cut.IsValid())
            GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
        if (tool) {
            MessageRecorder rec;
            CWatermarkView view(nullptr);
            view.m_listLayers.push_back(std::make_unique<_LAYER_INFO>());
            view.m_listLayers.front()->nType = LAYER_TEXT;
            EXPECT_FALSE(view.OpenFile(path));
            EXPECT_EQ(std::vector<unsigned>{475}, rec.Ids());
            ASSERT_EQ(1u, view.m_listLayers.size());
            EXPECT_EQ(LAYER_TEXT, view.m_listLayers.front()->nType);
        } else {
            WatermarkFileData d;
            d.strName = QStringLiteral("untouched");
            EXPECT_FALSE(ReadWatermarkFile(path, d));
            EXPECT_EQ("untouched", d.strName.toStdString());
        }
        // Makes sure the cut really took place; otherwise a refusal for some other reason would
        // pass as the expected one.
        ASSERT_TRUE(cut.Done());
        // What is left is a whole page: read afresh, it opens.
        WatermarkFileData d;
        // The counterpart: the same bytes are accepted when the file keeps its length during the
        // read, so the refusal above was not caused by their content.
        EXPECT_TRUE(ReadWatermarkFile(path, d));
        EXPECT_EQ("whole", d.strName.toStdString());
    }
}
