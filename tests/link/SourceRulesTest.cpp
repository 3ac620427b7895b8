// Rules of the link's shape that the compiler cannot check: the port manager knows its
// port only through the port interface, and the tools read printer replies only through
// the reply reader.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The source tree: two folders above this file.
QString SourceRoot()
{
    return QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

QString ReadSource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Lines of text that match re, as "file:line: text".
QStringList Matches(const QString& path, const QString& text, const QRegularExpression& re)
{
    QStringList hits;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch())
            hits << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(lines[i].trimmed());
    return hits;
}

TEST(SourceRules, PortManagerHasNoUntypedPortNoKindSwitchNoCasts)
{
    // void* stays for the byte buffers of Write and Read.
    const QRegularExpression forbidden(QStringLiteral(R"(void\s*\*(?!\s*(pData|pBuffer)\b)|\bswitch\s*\(|_cast\s*<)"));
    for (const char* name : {"link/PortMng.h", "link/PortMng.cpp"}) {
        const QString path = QDir(SourceRoot()).filePath(QString::fromLatin1(name));
        const QString text = ReadSource(path);
        ASSERT_FALSE(text.isEmpty()) << path.toStdString();
        EXPECT_TRUE(Matches(path, text, forbidden).isEmpty())
            << Matches(path, text, forbidden).join(QLatin1Char('\n')).toStdString();
    }
}

TEST(SourceRules, ToolsReadRepliesOnlyThroughTheReplyReader)
{
    const QRegularExpression directRead(QStringLiteral(R"(PortMng\s*(\.|->)\s*Read\s*\(|Port\(\)\s*->\s*Read\s*\()"));
    QStringList hits;
    int files = 0;
    for (const char* folder : {"app", "vmsm", "nvtool", "cmdtest", "watermark", "fontartist"}) {
        QDirIterator it(QDir(SourceRoot()).filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            hits << Matches(path, ReadSource(path), directRead);
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(hits.isEmpty()) << hits.join(QLatin1Char('\n')).toStdString();
}

} // namespace
