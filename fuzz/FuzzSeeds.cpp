// Writes the seed corpus of every fuzz target into <folder>/<target>/: files made by the
// program's own writers (status files, command files, watermark pages, user fonts,
// profile values, image list values), pictures written by Qt's image writers, and
// printer replies in the form the printer sends them.
#include "app/core/Profile.h"
#include "cmdtest/CommandText.h"
#include "fontartist/FontGlyph.h"
#include "nvtool/NVImageList.h"
#include "vmsm/VMSMStatus.h"
#include "vmsm/VMSMTabCommands.h"
#include "watermark/WatermarkFile.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

namespace {
QString g_root;
// Cleared by a failed seed and not set again, so one failure decides the exit code while the
// remaining seeds are still written.
bool g_ok = true;

// Writes one seed file, replacing an earlier one of the same name, so the program can be run again
// on the same folder. A folder that could not be made shows up as a failed open; a short write
// counts as a failure too.
void Put(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write seed %s/%s\n", target, qPrintable(name));
        g_ok = false;
    }
}

// Narrows each value to one byte. Zeros inside the list are kept, whereas a QByteArray made from a
// plain C string ends at the first one.
QByteArray Raw(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// The mixed status takes the way through a real file, saved into a temporary folder and read back,
// while the blank one is built in memory. The temporary folder goes away when the function
// returns.
void StatusSeeds()
{
    QTemporaryDir tmp;
    _VMSM_STATUS st;
    // Runs on across the rows, so the pins take 0, 1, 2, 0, 1, 2 and so on, and all three values
    // occur.
    int k = 0;
    for (auto& row : st.nPin)
        for (auto& pin : row)
            pin = (k++ % 3);
    st.nDoubleByteIndex = 3;
    const QString path = tmp.path() + QStringLiteral("/mixed.sts");
    QString error;
    if (!SaveStatusFile(path, st, &error)) {
        g_ok = false;
        return;
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    Put("fuzz_status_file", QStringLiteral("mixed.sts"), f.readAll());
    Put("fuzz_status_file", QStringLiteral("blank.sts"), StatusToFileImage(_VMSM_STATUS{}));
}

void CommandSeeds()
{
    // The first three are made from the program's own command texts. The last is typed by hand
    // with groups of uneven length, a lone digit, a tab and letters that are not hex digits.
    const QString commands[] = {
        QLatin1String(CMD_TEXT_FONT_A) + QLatin1String(CMD_TEXT_BOLD_ON) + QLatin1String(CMD_TEXT_ALIGN_CENTER)
            + QLatin1String(CMD_TEXT_FEED) + QLatin1String(CMD_TEXT_PAPER_CUT),
        QLatin1String(CMD_TEXT_DRAWER1) + QStringLiteral("\r\n") + QLatin1String(CMD_TEXT_DRAWER2),
        LineSpacingText(FALSE, 0x3C) + CodepageText(5),
        QStringLiteral("1b40 1d564200 4 abcd\tzz"),
    };
    // Counted up before use, so the names run from 1 to 4. Each text feeds two targets: as UTF-8
    // text, and as the bytes CommandTextToFileBytes makes of it.
    int i = 0;
    for (const QString& text : commands) {
        ++i;
        Put("fuzz_command_text", QStringLiteral("text%1.txt").arg(i), text.toUtf8());
        Put("fuzz_command_file", QStringLiteral("command%1.bin").arg(i), CommandTextToFileBytes(text));
    }
    Put("fuzz_command_file", QStringLiteral("teststring.bin"), TestStringBytes());
}

// Builds one page with a text layer, three shapes and a picture, so that a single seed reaches the
// stored form of each of these layer types. The second seed has no layers and varies the name
// instead.
void WatermarkSeeds()
{
    LayerList layers;
    auto text = std::make_unique<_LAYER_INFO>();
    LayerFont font;
    font.lfHeight = -24;
    font.lfWeight = 700;
    font.SetFaceName(QStringLiteral("Sans"));
    text->rcPos = {10, 10, 200, 60};
    text->SetText(QStringLiteral("RECEIPT"), font, 0x000000, 0, 10);
    layers.push_back(std::move(text));
    // The type's number also goes into position and line width, so the three shapes differ in more
    // than their type. The rectangle alone gets a fill colour; the other two carry CLR_NONE_WM.
    for (int type : {LAYER_LINE, LAYER_RECTANGLE, LAYER_ELLIPSE}) {
        auto shape = std::make_unique<_LAYER_INFO>();
        shape->nType = type;
        shape->rcPos = {5 * type, 70, 100 + 20 * type, 120};
        shape->nLineWidth = type;
        shape->crLine = 0x000000;
        shape->crFill = type == LAYER_RECTANGLE ? 0xC0C0C0 : CLR_NONE_WM;
        layers.push_back(std::move(shape));
    }
    auto picture = std::make_unique<_LAYER_INFO>();
    picture->nType = LAYER_BITMAP;
    // Just a name: no such picture is created here.
    picture->strBitmapPath = QStringLiteral("logo.bmp");
    picture->rcPos = {0, 130, 64, 194};
    layers.push_back(std::move(picture));
    Put("fuzz_watermark_file", QStringLiteral("page.kwi"), StoreWatermarkFile(QStringLiteral("Shop"), 100, 50, layers));
    // A name long enough for the archive's wide length form.
    Put("fuzz_watermark_file", QStringLiteral("longname.kwi"),
        StoreWatermarkFile(QString(300, QLatin1Char('n')), 100, 30, LayerList()));
}

// Derives the printer replies from the write stream, since both hold a glyph as H rows of two
// bytes. The whole read-back takes 96 x 34 = 3264 bytes from behind the five header bytes, which
// leaves out the zeros that pad the stream in mode 0.
void FontSeeds()
{
    FontTable table{};
    // Diagonal stripes that move by one dot from box to box, so neighbouring glyphs differ and a
    // shift by one glyph would show. The pattern repeats every three boxes.
    for (int i = 0; i < FONT_BOXES; ++i)
        for (int r = 0; r < FONT_ROWS; ++r)
            for (int c = 0; c < FONT_COLS; ++c)
                table[i][r][c] = ((i + r + c) % 3 == 0) ? 1 : 0;
    Put("fuzz_user_font", QStringLiteral("mode0.uft"), BuildUftFile(0, 0, table));
    Put("fuzz_user_font", QStringLiteral("mode1.uft"), BuildUftFile(1, 2, table));
    // One code's read reply of each font type, with the type selector in front.
    for (int type = 0; type <= 2; ++type) {
        const QByteArray stream = BuildFontWriteStream(1, type, table);
        // A reply is as long as one glyph in the stream, so 5 + 3 * s is the start of the fourth
        // glyph, code 83h in mode 1. For Font A that is 5 + 3 x 48 = 149.
        const int s = FontReadReplySize(type);
        Put("fuzz_font_readback", QStringLiteral("type%1.bin").arg(type),
            QByteArray(1, char(type + 1)) + stream.mid(5 + 3 * s, s));
    }
    // A whole read-back: selector 01 (Font B, ASCII mode, serial line), then the replies
    // of every code of the range, which the write stream holds in the same order.
    Put("fuzz_font_readback", QStringLiteral("readback_ascii_b.bin"),
        QByteArray(1, char(0x01)) + BuildFontWriteStream(0, 1, table).mid(5, GlyphCount(0) * FontReadReplySize(1)));
}

void ImageListSeeds()
{
    Put("fuzz_nv_image_list", QStringLiteral("value1.txt"),
        FormatImageListValue(QStringLiteral("/home/shop/logo.bmp"), 1, 0, 0, 0, 0, -12, 2).toUtf8());
    // The path holds a comma, the character that also separates the fields, so a reader cannot
    // simply split at the first one.
    Put("fuzz_nv_image_list", QStringLiteral("value2.txt"),
        FormatImageListValue(QStringLiteral("/srv/a,b/pic.bmp"), -1, 0, 0, 0, 0, 30, 4).toUtf8());
    // Written out by hand because of its form: a path with backslashes and numbers padded with
    // zeros, such as 07 and -05.
    Put("fuzz_nv_image_list", QStringLiteral("old.txt"), QByteArray("C:\\logos\\top.bmp,07,000,000,000,0,-05,1"));
}

// Points the profile at a temporary folder, lets the program's own writers fill it, and takes the
// resulting file as the seed. The folder must live until the file has been read, which holds
// because tmp is destroyed at the end of the function.
void ProfileSeeds()
{
    QTemporaryDir tmp;
    SetProfileRoot(tmp.path());
    const QString s = QStringLiteral("CurrentSettings");
    // Gives each key its place in the list as value, from Interface=0 to Language=12. These are
    // not meant as sensible settings.
    int v = 0;
    for (const char* key : {"Interface", "PortNum", "Baudrate", "Databits", "Stopbits", "Parity", "Flowcontrol",
                            "Net_IP1", "Net_IP2", "Net_IP3", "Net_IP4", "ModelType", "Language"})
        WriteProfileInt(s, QLatin1String(key), v++);
    WriteProfileString(s, QStringLiteral("Net_PortNumber"), QStringLiteral("9100"));
    WriteProfileString(QStringLiteral("QueueRedirect"), QStringLiteral("PausedQueues"), QStringLiteral("shop/back"));
    SaveImageListValues({FormatImageListValue(QStringLiteral("/home/shop/logo.bmp"), 0, 0, 0, 0, 0, 5, 1),
                         FormatImageListValue(QStringLiteral("/home/shop/b.bmp"), 8, 0, 0, 0, 0, -30, 2)});
    // The file name has to be taken while the temporary root is still set; after the reset
    // OpenProfile would no longer refer to this folder.
    const QString path = OpenProfile()->fileName();
    SetProfileRoot(QString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        g_ok = false;
        return;
    }
    Put("fuzz_profile", QStringLiteral("profile.ini"), f.readAll());
    Put("fuzz_profile", QStringLiteral("language.ini"), QByteArray("[CurrentSettings]\nLanguage=4\nModelType=3\n"));
}

// A picture seed: the four option bytes of fuzz_nv_picture (options: bit 0 grey, bits
// 1-2 the way it is loaded: 6 as the watermark reads it), then the file.
void Picture(const char* name, int type, const QByteArray& file, int options = 0)
{
    // The picture file starts at offset 4, behind the option bytes. As an example, options 5 is
    // bit 0 (grey) plus 4 in bits 1-2.
    Put("fuzz_nv_picture", QLatin1String(name), Raw({type, 1, 40, options}) + file);
}

// Encodes in memory. When Qt has no writer for the format, or the write fails, the reason is
// printed and an empty array comes back; g_ok is left alone, so this does not change the exit
// code.
QByteArray Encode(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(img)) {
        std::fprintf(stderr, "no %s writer: %s\n", format, qPrintable(writer.errorString()));
        return QByteArray();
    }
    return bytes;
}

void PictureSeeds()
{
    // A new QImage has undefined contents, so the loop sets every pixel. The factors keep each
    // channel within a byte: at most 220, 200 and 88.
    QImage colour(12, 9, QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(20 * x, 25 * y, (x * y) & 0xFF));
    // The same picture at other depths, to reach other decoder paths. At one bit per dot, a row of
    // 12 dots ends in the middle of its second byte.
    const QImage mono = colour.convertToFormat(QImage::Format_Mono);
    const QImage indexed = colour.convertToFormat(QImage::Format_Indexed8);
    const QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);

    Picture("rgb.bmp", 0, Encode(colour, "bmp"));
    Picture("mono.bmp", 0, Encode(mono, "bmp"), 2);
    Picture("indexed.bmp", 0, Encode(indexed, "bmp"), 5);
    Picture("rgb.jpg", 1, Encode(colour, "jpeg"), 2);
    Picture("grey.jpg", 1, Encode(grey, "jpeg"), 4);
    Picture("rgb.png", 2, Encode(colour, "png"));
    Picture("indexed.png", 2, Encode(indexed, "png"), 3);
    Picture("mono.png", 2, Encode(mono, "png"), 4);
    // TIFF support comes from an optional Qt plugin, so this seed is left out when nothing was
    // encoded.
    const QByteArray tiff = Encode(colour, "tiff");
    if (!tiff.isEmpty())
        Picture("rgb.tif", 3, tiff, 2);
    Picture("rgb.ppm", 8, Encode(colour, "ppm"), 4);
    Picture("grey.pgm", 8, Encode(grey, "pgm"), 1);
    Picture("mono.pbm", 8, Encode(mono, "pbm"), 2);
    // A Sun raster of 4 x 2 dots, 8 bits with a grey map.
    QByteArray ras = Raw({0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1,
                          0, 0, 0, 1, 0, 0, 0, 12});
    // The colour map is stored plane by plane: four reds, four greens, four blues. Equal planes
    // make it grey, so index 1 shows as 128 and index 3 as 0. Its 12 bytes must match the last
    // number of the header.
    ras += Raw({0, 128, 255, 0, 128, 255, 0, 128, 255, 0, 128, 255});
    ras += Raw({0, 1, 2, 3, 3, 2, 1, 0});
    Picture("grey.ras", 9, ras, 4);
    // A GIF of two dots (Qt writes none), and pictures read by their content.
    const QByteArray gif = QByteArray("GIF89a\x02\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x0A\x14\x1E", 19)
        + Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B});
    // The length 19 is given because the literal contains zero bytes. The data bytes 44h 0Ah hold
    // four codes of 3 bits, lowest bit first: 4 (clear), 0, 1, 5 (end), so the two dots use the
    // first and second colour.
    Picture("dots.gif", 10, gif, 2);
    Picture("dots_by_content.gif", 0, gif, 6);
    Picture("rgb_by_content.png", 0, Encode(colour, "png"), 7);
    // The type byte is the one the JPEG seeds use while the bytes are a BMP, so type and content
    // disagree on purpose.
    Picture("indexed_by_content.bmp", 1, Encode(indexed, "bmp"), 6);
}

void ReplySeeds()
{
    const QByteArray name("_HW-460C");
    Put("fuzz_reply_identify", QStringLiteral("name_type.bin"), name + Raw({0, 0x6F}));
    Put("fuzz_reply_identify", QStringLiteral("alias.bin"), QByteArray("_hw-460c") + Raw({0, 0x63, 0x6F}));

    Put("fuzz_reply_memswitch", QStringLiteral("switch.bin"), Raw({0x37, 0x21}) + QByteArray("00010010") + Raw({0}));
    // The same form as the seed before, but without the leading 37h.
    Put("fuzz_reply_memswitch", QStringLiteral("tail.bin"), Raw({0x21}) + QByteArray("11110000") + Raw({0}));
    Put("fuzz_reply_memswitch", QStringLiteral("powersave.bin"), Raw({0x50, 0x01, 0x1E, 0x00}));

    Put("fuzz_reply_nv", QStringLiteral("keycodes.bin"), Raw({0x37, 0x72, 0x40, 0x30, 0x31, 0x30, 0x32, 0x41, 0x41, 0x00}));
    Put("fuzz_reply_nv", QStringLiteral("keycodes_more.bin"), Raw({0x37, 0x72, 0x41, 0x20, 0x7E, 0x00}));
    Put("fuzz_reply_nv", QStringLiteral("capacity.bin"), Raw({0x37, 0x30}) + QByteArray("262144") + Raw({0}));
    Put("fuzz_reply_nv", QStringLiteral("logo.bin"), Raw({'_', 0x30, 0x31, 0x01, 0x30, 0x32, 0x02, 0x1B}));

    // Indexed by BT_QUERY value, so the order must follow that enumeration. A new query needs its
    // answer added here, as an entry left out would be a null pointer and give an empty answer.
    const char* bt[BT_QUERY_COUNT] = {"0", "2", "1", "SHOP-PRINTER", "0000", "1,5,30", "1.02", "2.0",
                                      "com.example.pos", "SN0001"};
    for (int q = 0; q < BT_QUERY_COUNT; ++q) {
        // The fourth byte of the query's command is taken from BtQueryCommand, so the reply header
        // follows the command if that changes. The first byte carries the query number.
        QByteArray reply = Raw({q, '7', 'B', BtQueryCommand(BT_QUERY(q))[3]}) + QByteArray(bt[q]) + Raw({0});
        Put("fuzz_reply_bluetooth", QStringLiteral("query%1.bin").arg(q), reply);
    }
    Put("fuzz_reply_bluetooth", QStringLiteral("reconnect_none.bin"), Raw({BT_RECONNECTION, '7', 'B', 'R'}) + QByteArray("NONE") + Raw({0}));

    Put("fuzz_reply_status", QStringLiteral("ready.bin"), Raw({0, 0x12, 0x12, 0x12, 0x12, 0x12, 0, 0x10, 0, 0, 0, 0x10, 0, 0x0C, 0}));
    Put("fuzz_reply_status", QStringLiteral("errors.bin"), Raw({1, 0x1E, 0x7F, 0x5F, 0x7E, 0x76, 9, 0x2C, 0x6C, 0x0F, 0x00}));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Wrong usage returns 2, to tell it from 1, which means that a seed could not be made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Must be set before the first seed function runs, as Put builds each path from it.
    g_root = QString::fromLocal8Bit(argv[1]);
    StatusSeeds();
    CommandSeeds();
    WatermarkSeeds();
    FontSeeds();
    ImageListSeeds();
    ProfileSeeds();
    PictureSeeds();
    ReplySeeds();
    return g_ok ? 0 : 1;
}
