#pragma once
// Asks the line spacing for ESC 3 n (0 to 255), or the default spacing (ESC 2).
#include "link/WinTypes.h"
#include <QDialog>
#include <QHash>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// Up and down arrows beside a buddy edit: the arrows, and the Up and Down keys in the
// buddy, step the buddy's integer within the range and wrap around at both ends.
class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);
    void SetBuddy(QLineEdit* pBuddy);
    void SetRange32(int nLower, int nUpper);
    // The buddy's value (the lower limit when it holds no number in range).
    int GetPos() const;
    void SetPos(int nPos);
    // Moves by nDelta steps, wrapping.
    void Step(int nDelta);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLineEdit* m_pBuddy = nullptr;
    QToolButton* m_btnUp = nullptr;
    QToolButton* m_btnDown = nullptr;
    int m_nLower = 0;
    int m_nUpper = 100;
};

class CCMD_LineSpacingDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 141 };
    enum { IDC_OK = 1, IDC_LINE_SPACING = 832, IDC_SPIN = 847, IDC_DEFAULT = 850 };

    explicit CCMD_LineSpacingDlg(QWidget* parent = nullptr);

    BOOL m_bDefault = 0;
    int m_nLineSpacing = 0;

    // TRUE: controls into the members, the spacing checked against 0..255 (a message and
    // FALSE when it is out of range or no number); FALSE: members into the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void OnDefaultCheck();
    void OnOK();

    QWidget* GetDlgItem(int nID) const { return m_items.value(nID, nullptr); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();

    QHash<int, QWidget*> m_items;
    QCheckBox* m_chkDefault = nullptr;
    QLineEdit* m_edtLineSpacing = nullptr;
    CSpinButtonCtrl* m_spin = nullptr;
    bool m_bInitDone = false;
};
