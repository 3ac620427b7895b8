#pragma once
// Files for the picture tests: pictures and pages written as programs write them, picture
// objects, and the page as it stands saved and opened afresh, which what a view draws and
// sends is held against.
#include "nvtool/ImageTestFiles.h"
#include "common/TestFileChooser.h"
#include "watermark/WatermarkDlg.h"
#include "watermark/WatermarkView.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace wmtest {

// Writes the file at path itself (created when missing): the same file, new contents.
inline bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
inline bool Write(const QString& path, const std::string& data)
{
    return Write(path, QByteArray(data.data(), qsizetype(data.size())));
}
inline QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file at path as a whole, as an editor's save does.
inline bool Replace(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}
inline bool Replace(const QString& path, const std::string& data)
{
    return Replace(path, QByteArray(data.data(), qsizetype(data.size())));
}

// A w x h picture of ink and white dots in a pattern of its own (seed): two of them differ
// at most places.
inline imgtest::Picture Pattern(UINT w, UINT h, UINT seed, imgtest::Rgb ink = {0, 0, 0})
{
    imgtest::Picture p(w, h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            if ((x * 3 + y * seed + seed) % 7 < 3)
                p.at(x, y) = ink;
    return p;
}

inline std::unique_ptr<_LAYER_INFO> PictureObject(const QString& path, LayerRect rc)
{
    auto l = std::make_unique<_LAYER_INFO>();
    l->nType = LAYER_BITMAP;
    l->strBitmapPath = path;
    l->rcPos = rc;
    return l;
}

// A stored page of objects, written to path.
inline bool WritePage(const QString& path, const LayerList& layers)
{
    return Write(path, StoreWatermarkFile(QStringLiteral("p"), 100, 50, layers));
}

// The page of view as it stands, saved into dir and opened afresh at the view's page
// size: what it draws and sends. A null drawing when it could not be saved or opened.
struct Afresh {
    QImage drawn;
    std::vector<BYTE> sent;
};
inline Afresh OpenedAfresh(const CWatermarkView& view, const QTemporaryDir& dir)
{
    const QString again = dir.filePath(QStringLiteral("again.kwi"));
    Afresh a;
    if (!Write(again, StoreWatermarkFile(QStringLiteral("p"), 100, view.m_nBrightness, view.m_listLayers)))
        return a;
    CWatermarkView fresh;
    if (fresh.OpenFile(again)) {
        fresh.m_nPageWidth = view.m_nPageWidth;
        fresh.m_nPageHeight = view.m_nPageHeight;
        a.drawn = fresh.RenderCanvas();
        a.sent = fresh.MakeDownloadImage();
    }
    return a;
}

// The page as it stands, saved and opened afresh, draws and sends what view drew and sent.
inline void ExpectAsAfresh(const CWatermarkView& view, const QTemporaryDir& dir, const QImage& drawn,
                           const std::vector<BYTE>& sent)
{
    const Afresh a = OpenedAfresh(view, dir);
    ASSERT_FALSE(a.drawn.isNull());
    EXPECT_TRUE(a.drawn == drawn);
    EXPECT_EQ(a.sent, sent);
}

// The watermark tool shown, with the page at kwi opened through its Open command; the
// view holds at most watchLimit watches of the page's files (-1: the system's limit).
struct ShownTool {
    ShownTool(TestFileChooser& files, const QString& kwi, int watchLimit = -1)
    {
        dlg.AddPage(QStringLiteral("Watermark Tool"));
        dlg.show();
        view = dlg.View();
        files.Answer(kwi);
        if (!view)
            return;
        view->m_watch.SetWatchLimit(watchLimit);
        dlg.OnFileOpen();
    }
    CWatermarkDlg dlg;
    CWatermarkView* view = nullptr;
};

} // namespace wmtest
