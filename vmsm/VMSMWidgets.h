#pragma once
// Small widget helpers the settings manager and its tabs share.
#include "app/core/WaitCursor.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>

// An auto radio can only be unchecked with its exclusivity lifted for the moment.
inline void UncheckButton(QAbstractButton* b)
{
    const bool excl = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(excl);
}

// Checks b, or unchecks it (also an auto radio).
inline void SetButtonCheck(QAbstractButton* b, bool bCheck)
{
    if (bCheck)
        b->setChecked(true);
    else
        UncheckButton(b);
}

// Selects index in c, or nothing when the combo has no such entry.
inline void SelectIndexOrNone(QComboBox* c, int nIndex)
{
    c->setCurrentIndex(nIndex >= 0 && nIndex < c->count() ? nIndex : -1);
}

