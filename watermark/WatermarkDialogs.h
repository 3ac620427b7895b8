#pragma once
// The watermark editor's object dialogs: the modeless attribute window and the Add
// Object, figure, text and page size dialogs.
#include "LayerInfo.h"
#include "WatermarkFile.h"
#include <QDialog>
#include <QColor>
#include <QRect>
#include <functional>

class CWatermarkDlg;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTreeWidget;
class QPushButton;

// Lists the page's objects (head first), holds the brightness slider, the pattern list
// and the object buttons. Hidden and shown, never destroyed before its owner.
class CWatermark_AttributeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermark_AttributeDlg(CWatermarkDlg* pParent);

    CWatermarkDlg* m_pParent = nullptr;
    int m_nSelected = -1;
    QTreeWidget* m_ctrlList = nullptr;
    QSlider* m_ctrlBrightness = nullptr;
    QComboBox* m_cbPattern = nullptr;
    QLabel* m_stSelected = nullptr; // static 1047
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnReset = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnDown = nullptr;

    // Places the window at its owner's right edge, 70 pixels below its top.
    void PlaceBesideOwner();
    void RefreshList(const LayerList& layers);
    void SelectItem(int nIndex);

    void OnAdd();
    void OnModify();
    void OnRemove();
    void OnReset();
    void OnBrightnessReleased();
    void OnItemChanged(int nRow);

    // The name column's text for a text or picture path: whole below 16 characters,
    // otherwise "..." and the last 15.
    static QString ShortName(const QString& s);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Enter presses the focused button; anywhere else it hides the window (as Escape does).
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_bFilling = false;
};

// Add Object: the radios give the object type code 0..4.
class CWatermark_LayerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermark_LayerDlg(QWidget* parent = nullptr);
    int m_nType = 0;
    QButtonGroup* m_group = nullptr;
    void accept() override;
};

// Line, rectangle and ellipse attributes with a preview.
class CWatermark_FigureDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermark_FigureDlg(QWidget* parent = nullptr);
    COLORREF m_crLine = 0;
    COLORREF m_crFill = 0xFFFFFF;
    int m_nLineWidth = 1;
    int m_nType = 3;
    QComboBox* m_cbLineWidth = nullptr;
    QRect m_rcPreview, m_rcLineColor, m_rcFillColor;

    // Fills the width list and selects the current width; run before exec().
    void OnInitDialog();
    void OnLineColor();
    void OnPlaneColor();
    void OnSelChangeLineWidth(int nIndex);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The colour dialog of the object dialogs: the colour chosen, an invalid one for Cancel.
// Tests replace it; the default is the system's colour dialog.
using WatermarkColourHook = std::function<QColor(const QColor& initial, QWidget* parent)>;
WatermarkColourHook SetWatermarkColourHook(WatermarkColourHook hook); // returns the previous one
QColor WatermarkGetColour(const QColor& initial, QWidget* parent);

// Text attributes: text, font, colour, rotation, with a preview.
class CWatermark_TextDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermark_TextDlg(QWidget* parent = nullptr);
    LayerFont m_lfFont;
    COLORREF m_crText = 0;
    int m_nRotate = 0;
    int m_nCharSize = 10;
    QString m_strText = QStringLiteral("TEXT");
    QLineEdit* m_edText = nullptr;
    QComboBox* m_cbRotate = nullptr;
    QPushButton* m_btnColour = nullptr;
    QRect m_rcPreview;

    void OnInitDialog();
    void OnStyle();
    // The font dialog has no colour: the text's colour is chosen here.
    void OnColour();
    void OnBnClickedOk();
    void accept() override { OnBnClickedOk(); }

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Page height and width in dots, each 0..kMaxPageDots.
class CWatermark_PaperSizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermark_PaperSizeDlg(QWidget* parent = nullptr);
    int m_nHeight = 0;
    int m_nWidth = 0;
    QLineEdit* m_edHeight = nullptr;
    QLineEdit* m_edWidth = nullptr;
    void OnInitDialog();
    void accept() override;
};
