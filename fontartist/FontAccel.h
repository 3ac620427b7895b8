#pragma once
// The key table both Font Artist dialogs share. Every key of it is taken before the
// focused control sees it, so Enter and Esc never end either dialog; a command the
// dialog has no use for does nothing there.
#include <functional>

class QWidget;

enum : int {
    ID_FA_NEW = 32846,      // Ctrl+N
    ID_FA_OPEN = 57601,     // Ctrl+O
    ID_FA_SAVE = 57603,     // Ctrl+S
    ID_FA_SAVEAS = 32844,   // Ctrl+A
    ID_FA_COPY = 57634,     // Ctrl+C
    ID_FA_CUT = 57635,      // Ctrl+X
    ID_FA_PASTE = 57637,    // Ctrl+V
    ID_FA_DELETE = 32851,   // Del
    ID_FA_ENTER = 32855,    // Enter
    ID_FA_ESCAPE = 32853,   // Esc
    ID_FA_LEFT = 32854,     // Left
    ID_FA_RIGHT = 32856,    // Right
    ID_FA_UP = 32857,       // Up
    ID_FA_DOWN = 32852,     // Down
};

// Installs the table on a dialog; onCommand gets the command id of each key pressed.
void InstallFontAccelerators(QWidget* dlg, std::function<void(int nCommand)> onCommand);
