#pragma once
// A scrollable view of one picture of the NV image list: the picture as loaded or as
// converted, at its own size. After the operator scrolls it, it tells its parent the
// new position so that the other view can follow.
#include "link/WinTypes.h"
#include "nvtool/imagekit/ImageKit.h"
#include <QAbstractScrollArea>
#include <QImage>
#include <memory>

// What a view reports after it scrolled (wParam 0 horizontal, 1 vertical; lParam the
// new position). The NV image tool sets these on its two views.
enum : UINT {
    WM_NV_SRC_VSCROLL = 0x465,
    WM_NV_SRC_HSCROLL = 0x466,
    WM_NV_TRN_VSCROLL = 0x467,
    WM_NV_TRN_HSCROLL = 0x468,
};

class CDlgScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CDlgScrollView(QWidget* parent = nullptr);
    ~CDlgScrollView() override;

    UINT m_nVScrollMsg = 101;
    UINT m_nHScrollMsg = 100;
    // The picture shown; empty for none. The view of the picture as loaded shares it
    // with whoever keeps the decoded picture.
    std::shared_ptr<const CxImage> m_pImage;

    // Replaces the picture by the file's, converted (nDither NV_DITHER_SOURCE_VIEW shows
    // it as loaded). FALSE, with an empty view, when it has no extension or does not decode.
    BOOL SetImage(const QString& strPath, int nDither, int nBrightness, BOOL bGrayscale, UINT nMaxWidth);
    // The same from a picture decoded and width-limited already (LoadLimitedImage),
    // without reading the file: NV_DITHER_SOURCE_VIEW shows it itself, anything else a
    // converted copy. FALSE, with an empty view, when there is none.
    BOOL ShowImage(const std::shared_ptr<const CxImage>& decoded, int nDither, int nBrightness, BOOL bGrayscale);
    // Empties the view. Always TRUE.
    BOOL ClearImage();
    // Scroll size 0 x 0.
    void OnInitialUpdate();

    // The scroll size (the picture's size, 0 x 0 when empty).
    QSize GetTotalSize() const { return m_sizeTotal; }
    // Horizontal (bar Qt::Horizontal) or vertical scroll position.
    int GetScrollPos(Qt::Orientation bar) const;
    // Moves to pos without reporting it (the other view follows a report, it makes none).
    void SetScrollPos(Qt::Orientation bar, int pos);

signals:
    // Posted after the operator scrolled: msg is m_nHScrollMsg or m_nVScrollMsg.
    void scrollMessage(UINT msg, int wParam, int lParam);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Shows img (an empty view for none); FALSE when there is none.
    BOOL Show(std::shared_ptr<const CxImage> img);
    void SetScrollSizes(QSize total);
    void UpdateScrollBars();
    void PostScroll(Qt::Orientation bar);

    QSize m_sizeTotal;
    QImage m_display;
};
