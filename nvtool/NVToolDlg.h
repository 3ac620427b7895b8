#pragma once
// The NV image tool: a list of picture files that go into the printer's NV memory,
// their conversion settings, the preview of each picture as loaded and as converted,
// and the download of the whole list.
#include "app/core/WaitCursor.h"
#include "link/WinTypes.h"
#include "nvtool/NVBuilders.h"
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class CDlgScrollView;
class CPrefsStatic;
class CxImage;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
struct _PRINTER_INFO;

// --- Seams of the tool's modal parts (tests replace them) --------------------------
// Runs a dialog of the tool modally; the default is the dialog's own modal loop.
using NVModalRunner = std::function<int(QDialog& dlg)>;
NVModalRunner SetNVModalRunner(NVModalRunner runner); // returns the previous one
int RunNVModal(QDialog& dlg);


class CNVToolDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNVToolDlg(QWidget* parent = nullptr);
    ~CNVToolDlg() override;

    // The current model's record (not owned); its nNVType is the NV function in use.
    _PRINTER_INFO* m_pInfo = nullptr;
    CDlgScrollView* m_pViewSource = nullptr;
    CDlgScrollView* m_pViewTransformed = nullptr;
    int m_nMaxImages = 256;
    int m_nNVMemoryKB = 256;
    int m_nMaxWidth = 512;
    // The pictures in list order; the dialog owns them.
    std::vector<std::unique_ptr<_NV_IMAGE_ITEM>> m_listImages;
    int m_nCurSel = -1;

    CPrefsStatic* m_banner = nullptr;
    QTableWidget* m_listCtrl = nullptr;
    QComboBox* m_comboNVFunction = nullptr;
    QSlider* m_sliderBrightness = nullptr;
    QComboBox* m_comboDither = nullptr;
    QCheckBox* m_checkGrayscale = nullptr;
    QLabel* m_staticInfo = nullptr;
    QPushButton* m_btnOpenFile = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnReset = nullptr;
    QPushButton* m_btnDownload = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnClose = nullptr;
    // The two lines of the info static as formatted.
    QString m_strInfo;

    // A new item for the picture at strPath; nullptr with *pnResult -2 when the file
    // is not a bitmap that loads.
    std::unique_ptr<_NV_IMAGE_ITEM> CreateImageItem(BYTE byNumber, const QString& strPath, int nDither,
        int nBrightness, int nType, int* pnResult);
    // 0 appended; -10 the list is full (message 173); -11 the NV memory would overflow
    // (message 174). The item is taken only on 0.
    int AddImageItem(std::unique_ptr<_NV_IMAGE_ITEM>& item);
    // The item of the current row, or nullptr.
    _NV_IMAGE_ITEM* GetSelectedItem() const;
    // NV bytes of all items; also rewrites each row's Size column.
    DWORD GetTotalSize();
    std::vector<_NV_IMAGE_ITEM*> ImagePointers() const;

    void LoadImageList();
    void RefillList();
    void UpdateInfoLine();
    void FreeImageItems();
    // Stores the list (from image001 on) and frees it; once.
    void OnDestroy();

public slots:
    void OnOpenFile();
    void OnRemove();
    void OnReset();
    void OnDownload();
    void OnPrint();
    void OnBnClickedClose();
    void OnGrayscale();
    void OnSelChangeNVFunction();
    void OnSelChangeDither();
    void OnItemChangedList();
    void OnReleasedCaptureBrightness();
    // What a view reports after it scrolled: the other view follows.
    void OnScrollMessage(UINT msg, int wParam, int lParam);

public:
    void accept() override; // Enter: ends with IDOK, nothing written to "ModelType"
    void reject() override; // Escape: as Close
    void done(int r) override;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();
    void InitBanner();
    void InitListColumns();
    void ApplyNVFunction();
    void ShowTransformed(_NV_IMAGE_ITEM* pItem);
    // The decoded, width-limited picture of pItem (nullptr when it does not load). The
    // one kept is used while it is of the same file and the file is unchanged on disk;
    // else the file is read again, after the pictures shown have gone, and *pbRead is set.
    std::shared_ptr<const CxImage> DecodedPicture(const _NV_IMAGE_ITEM* pItem, bool* pbRead);
    void ClearViews();
    int SelectedRowCount() const;

    // What tells that a file is unchanged without reading it.
    struct FileStamp {
        unsigned long long dev = 0, ino = 0;
        long long size = -1, mtimeNs = 0;
        bool operator==(const FileStamp& o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
        }
    };
    static FileStamp StampOf(const QString& strPath);
    // The selected item's decoded picture (nullptr when its file did not load): a
    // brightness, dither or grayscale change converts it again without reading the file.
    // An empty path: none kept.
    QString m_strDecodedPath;
    FileStamp m_decodedStamp;
    std::shared_ptr<const CxImage> m_pDecoded;

    bool m_bDestroyed = false;
    // Stands in for the record when the current model has none.
    std::unique_ptr<_PRINTER_INFO> m_pFallbackInfo;
};
