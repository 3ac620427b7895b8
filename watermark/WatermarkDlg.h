#pragma once
// The watermark tool: a page editor with a menu of file, printer and object commands.
#include "link/WinTypes.h"
#include <QDialog>
#include <QRect>
#include <vector>

class CWatermarkView;
class CWatermark_AttributeDlg;
class CPrefsStatic;
class QAction;
class QFrame;
class QMenuBar;

class CWatermarkDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget* parent = nullptr);
    ~CWatermarkDlg() override;

    // One page of the dialog: the page editor.
    struct PageInfo {
        int m_bAutoDelete = 1;
        UINT m_nTemplateID = 0;
        QWidget* m_pPageWnd = nullptr;
        QString m_strPageTitle;
        bool m_bCreated = false;
    };

    // Only before the dialog opens: makes the page editor and records it with its title.
    QWidget* AddPage(const QString& title);
    void ShowPage(PageInfo* pPage);
    BOOL DestroyPages();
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
    std::vector<PageInfo*> m_arrPages;
    QRect m_rcPage;
    BOOL m_bAttrVisible = FALSE;
    CPrefsStatic* m_banner = nullptr;
    QFrame* m_stPage = nullptr;
    QMenuBar* m_menu = nullptr;
    QAction* m_actAttribute = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();
    void BuildMenu();
    int SelectedPosition();
    QString FileFilter() const;
    QWidget* m_client = nullptr;
    bool m_bInitDone = false;
};
