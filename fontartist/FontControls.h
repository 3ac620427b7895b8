#pragma once
// The controls Font Artist is built from: the glyph box of the table (also the editor's
// preview and the copy buffer), the editor's enlarged drawing grid and the bitmap push
// button with a text. The controls report to their parent dialog through signals that
// keep the names of the messages they stand for.
#include "fontartist/FontGlyph.h"
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

// Picture resources of Font Artist, made in code: 144 the dialog's skin (621 x 477),
// 137/139/141 the large button faces (145 x 25, normal/disabled/pressed), 152/153/154
// the small ones (80 x 18, pressed/disabled/normal). A null image for any other id.
QImage FontArtistBitmap(UINT nID);

class CFontBox : public QWidget {
    Q_OBJECT
public:
    explicit CFontBox(QWidget* parent = nullptr);

    FontGlyph m_nCells{};
    int m_bModified = 0;
    int m_bDisabled = 0;
    int m_nWidth = 12;
    int m_nHeight = 24;
    int m_nCode = 0;
    int m_bSelected = 0;
    // The preview of the editor does not react to the mouse.
    void SetMouseInert(bool inert);

    // Background of the box's state: white (disabled or plain), light cyan when
    // selected, light purple when modified.
    QColor BackgroundColour() const;
    // Top left of the dot of row 0, column 0.
    QPoint DotOrigin() const;

signals:
    void FNT_LCLICK(int x, int y);
    void FNT_DBLCLICK(int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class CFontDrawing : public QWidget {
    Q_OBJECT
public:
    explicit CFontDrawing(QWidget* parent = nullptr);

    int m_bLDrag = 0;
    int m_bRDrag = 0;
    FontGlyph m_nCells{};
    int m_nFontType = 0;
    int m_bShowRegion = 1;
    int m_bShowGrid = 1;

    int CellWidth() const { return width() / FONT_COLS; }
    int CellHeight() const { return height() / FONT_ROWS; }

    static const QColor kSetColour;
    static const QColor kClearColour;
    static const QColor kRegionColour;
    static const QColor kGridColour;

signals:
    void DRM_MOVE(int column, int row);
    void DRM_LCLICK(int x, int y);
    void DRM_RCLICK(int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Cell under a point, false when the point does not count.
    bool CellAt(const QPoint& pt, int& row, int& column) const;
    QRect CellRect(int row, int column) const;
};

class CImageTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CImageTextButton(QWidget* parent = nullptr);

    // Builds the pictures from three bitmap ids (normal, pressed, disabled); without a
    // normal bitmap the button keeps no pictures.
    void SetBitmaps(UINT nNormal, UINT nPressed, UINT nDisabled);
    // The same from ready pictures (null ones are left out of the list).
    void SetImages(const QImage& normal, const QImage& pressed, const QImage& disabled);

    int m_bHasImages = 0;
    QString m_strText;
    QColor m_crText{255, 255, 255};
    QColor m_crDisabled{255, 255, 255};
    int m_nTextX = -1;
    int m_nTextY = -1;
    // Widens the button and stretches its pictures when the caption does not fit
    // between its text point (or its centre) and its right edge.
    void FitCaption();
    // The picture index the button shows in its current state (-1 without pictures).
    int CurrentImageIndex() const;
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<QImage> m_images;
    QRect m_rcImage;
};
