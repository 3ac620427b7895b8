#include "FontAccel.h"
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void InstallFontAccelerators(QWidget* dlg, std::function<void(int nCommand)> onCommand)
{
    struct Entry {
        QKeyCombination key;
        int nCommand;
    };
    const Entry table[] = {
        {Qt::CTRL | Qt::Key_N, ID_FA_NEW},     {Qt::CTRL | Qt::Key_O, ID_FA_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FA_SAVE},    {Qt::CTRL | Qt::Key_A, ID_FA_SAVEAS},
        {Qt::CTRL | Qt::Key_C, ID_FA_COPY},    {Qt::CTRL | Qt::Key_X, ID_FA_CUT},
        {Qt::CTRL | Qt::Key_V, ID_FA_PASTE},   {QKeyCombination(Qt::Key_Delete), ID_FA_DELETE},
        {QKeyCombination(Qt::Key_Return), ID_FA_ENTER}, {QKeyCombination(Qt::Key_Enter), ID_FA_ENTER},
        {QKeyCombination(Qt::Key_Escape), ID_FA_ESCAPE}, {QKeyCombination(Qt::Key_Left), ID_FA_LEFT},
        {QKeyCombination(Qt::Key_Right), ID_FA_RIGHT}, {QKeyCombination(Qt::Key_Up), ID_FA_UP},
        {QKeyCombination(Qt::Key_Down), ID_FA_DOWN},
    };
    for (const Entry& e : table) {
        auto* sc = new QShortcut(QKeySequence(e.key), dlg);
        sc->setContext(Qt::WindowShortcut);
        sc->setAutoRepeat(true);
        const int cmd = e.nCommand;
        QObject::connect(sc, &QShortcut::activated, dlg, [onCommand, cmd] {
            if (onCommand)
                onCommand(cmd);
        });
    }
}
