#pragma once
// The glyph editor: one glyph drawn with the mouse on an enlarged grid, with a preview,
// shifts with wrap-around, display switches and Clear. "Save" ends it with OK.
#include "fontartist/FontControls.h"
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class CFontArtist_EditorDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFontArtist_EditorDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    int m_nCode = 0;
    int m_nFontType = 0;
    int m_bLDown = 0;
    int m_bRDown = 0;
    // The caller fills its cells before the dialog runs and reads them after OK.
    CFontDrawing* m_Drawing = nullptr;
    CFontBox* m_Preview = nullptr;

    QPushButton* m_btnUp = nullptr;    // 833
    QPushButton* m_btnLeft = nullptr;  // 836
    QPushButton* m_btnRight = nullptr; // 839
    QPushButton* m_btnDown = nullptr;  // 843
    QCheckBox* m_checkHideGrid = nullptr;   // 852
    QCheckBox* m_checkHideRegion = nullptr; // 862
    QLabel* m_staticX = nullptr; // 890
    QLabel* m_staticY = nullptr; // 899
    QPushButton* m_btnClear = nullptr;  // 904
    QPushButton* m_btnSave = nullptr;   // 871
    QPushButton* m_btnCancel = nullptr; // 2

    // Prepares the dialog from m_nCode, m_nFontType and the grid's cells; exec() runs
    // it first on its own.
    void OnInitDialog();
    int exec() override;

    void OnShiftLeft();
    void OnShiftRight();
    void OnShiftUp();
    void OnShiftDown();
    void OnHideGrid();
    void OnHideRegion();
    void OnClear();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void OnDrmMove(int column, int row);
    void OnDrmLClick(int x, int y);
    void OnDrmRClick(int x, int y);
    void RefreshPreview();
    void ShiftBoth(int dRow, int dColumn);
    bool m_bInitDone = false;
};
