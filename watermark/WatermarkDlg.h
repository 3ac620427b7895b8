#pragma once
// The watermark tool: a page editor with a menu of file, printer and object commands.
#include "cmdtest/PageContainer.h"
#include "link/WinTypes.h"

class CWatermarkView;
class CWatermark_AttributeDlg;
class CPrefsStatic;
class QAction;
class QFrame;
class QMenuBar;

// Its one page, the page editor, lives in the shared page container; the dialog's own
// add and show carry the page title into the banner.
class CWatermarkDlg : public CPageContainerDlg {
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget* parent = nullptr);
    ~CWatermarkDlg() override;

    // Only before the dialog opens: makes the page editor and records it with its title
    // (nullptr afterwards).
    CPageWnd* AddPage(const QString& title);
    // Creates, places and shows the page as the container does, the banner reading the
    // page's title once it shows.
    void ShowPage(_PageInfo* pInfo, int nCmdShow = SW_SHOW) override;
    CWatermarkView* View() const;

    void RefreshLayers();
    void ModifyLayer(int nIndex);
    void AddLayer(int nType);
    void MoveLayer(int nDirection);
    // Sends a buffer through the progress dialog; TRUE when every byte was written.
    BOOL SendData(int nLength, const QString& strTitle, BOOL bReadReply, const BYTE* pData);

    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileExit();
    void OnWatermarkDownload();
    void OnWatermarkOn();
    void OnWatermarkOff();
    void OnWatermarkPrint();
    void OnPermanentOn();
    void OnPermanentOff();
    void OnPageSize();
    void OnAttrModify();
    void OnAttrRemove();
    void OnAttrReset();
    void OnObjectForward();
    void OnObjectBackward();
    void OnObjectLine();
    void OnObjectRectangle();
    void OnObjectEllipse();
    void OnObjectText();
    void OnObjectBitmap();
    void OnObjectAttribute();

    CWatermark_AttributeDlg* m_pAttrDlg = nullptr;
    BOOL m_bAttrVisible = FALSE;
    CPrefsStatic* m_banner = nullptr;
    QFrame* m_stPage = nullptr;
    QMenuBar* m_menu = nullptr;
    QAction* m_actAttribute = nullptr;

protected:
    void OnInitDialog() override;
    // The first show places the attribute window once the dialog itself has its place.
    void showEvent(QShowEvent* e) override;

private:
    void RunFileDialog(CWatermarkView* v, bool open);
    void BuildMenu();
    int SelectedPosition();
    QString FileFilter() const;
    QWidget* m_client = nullptr;
};
