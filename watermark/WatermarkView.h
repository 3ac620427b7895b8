#pragma once
// The page editor of the watermark tool: the document (objects, name, brightness,
// file), the page drawn one pixel per dot with rulers, mouse and key editing, and the
// page's download raster.
#include "LayerPictures.h"
#include "PictureWatch.h"
#include "WatermarkFile.h"
#include "cmdtest/PageContainer.h"
#include <QImage>
#include <QPoint>

class CWatermarkDlg;

// The watermark dialog's one page: a view that goes with its window.
class CWatermarkView : public CPageView {
    Q_OBJECT
public:
    explicit CWatermarkView(CWatermarkDlg* pOwner = nullptr, QWidget* parent = nullptr);
    ~CWatermarkView() override;

    // Document values.
    LayerList m_listLayers; // index 0 = head = topmost
    int m_nPageHeight = 330;
    int m_nPageWidth = 576;
    int m_nBrightness = 50;
    int m_nPattern = 0;
    QString m_strName;
    QString m_strFileName;
    QString m_strFilePath;
    int m_nHeaderValue = 100;
    int m_nLayerCount = 0;
    CLayerPictures m_pictures; // what the objects keep of their picture files
    CPictureWatch m_watch;     // their files, so that a change to one is drawn

    // View state.
    _LAYER_INFO* m_pSelected = nullptr;
    QImage m_hBackBitmap;
    int m_nDragHandle = 0;
    QRect m_rcClient;
    QRect m_rcCanvas;
    QPoint m_ptLast;
    BOOL m_bDragging = FALSE;

    // Below 0: a new object, not in the list (the caller owns it). Otherwise the object
    // at that position, or nullptr.
    _LAYER_INFO* GetLayer(int nIndex);
    void RemoveLayer(int nIndex);
    void ClearLayers();
    void EditFigure(int nType, int nIndex);
    void EditBitmap(int nIndex);
    void EditText(int nIndex);
    // Write or read a watermark file and set the title. A file that cannot be opened,
    // written or parsed shows message 475 and leaves the document as it was.
    BOOL SaveFile(const QString& strPath);
    BOOL OpenFile(const QString& strPath);

    // Page width from the current model, and the title.
    void OnInitialUpdate() override;
    void UpdateCanvasRect();
    // 1-based handle of the selected object under the page point, 0 when none.
    int HitTestHandle(int x, int y) const;
    void MoveSelected(int key);
    // The raster block of the whole page (header and rows). Like RenderCanvas, it first
    // reads from their files the picture dots that objects now show and do not hold, and
    // the files that changed (m_pictures.Update); when it read any, the view is drawn
    // again, so that the window shows what is sent.
    std::vector<BYTE> MakeDownloadImage();
    // The page as drawn on screen (objects, pattern, handles of the selection).
    QImage RenderCanvas();
    void SetTitle();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void DrawRulers(QPainter& p);
    void UpdateCursor(const QPoint& pt);
    // A new object goes on top when its dialog ended with OK; nothing else happens here.
    CWatermarkDlg* m_pOwner = nullptr;
    bool m_bTracker = false; // the outline of the selection is drawn over the buffer
};
