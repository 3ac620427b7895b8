/*
 * Turns a FileChoice into the path or paths the operator picked. ChooseFile narrows the result of
 * ChooseFiles to one path, and ChooseFiles passes the request to the installed handler or, when
 * there is none, to a QFileDialog loop that asks ConfirmChosenPath before it returns. The handler
 * is shared state, read and replaced under a mutex.
 */
#include "FileChooser.h"
#include "Messages.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <mutex>

namespace {
std::mutex g_handlerLock;
FileChooserHandler g_handler;

QStringList RunFileDialog(const FileChoice& choice)
{
    QFileDialog dlg(choice.parent);
    SetUpFileDialog(dlg, choice);
    // Each round is one answer of the operator: a refused new name goes back to the chooser.
    for (;;) {
        if (dlg.exec() != QDialog::Accepted)
            return {};
        const QStringList paths = dlg.selectedFiles();
        if (paths.isEmpty())
            return {};
        // Checking the first path is enough: confirmation concerns only Save, and the open modes
        // pass at once.
        if (ConfirmChosenPath(choice, paths.front()))
            return paths;
        dlg.selectFile(paths.front());
    }
}
} // namespace

void SetUpFileDialog(QFileDialog& dlg, const FileChoice& choice)
{
    if (!choice.caption.isEmpty())
        dlg.setWindowTitle(choice.caption);
    dlg.setNameFilter(choice.filter);
    switch (choice.mode) {
    case FileChoice::Open:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileChoice::OpenMany:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileChoice::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        break;
    }
    dlg.setDefaultSuffix(choice.defaultSuffix);
    if (!choice.startPath.isEmpty())
        dlg.selectFile(choice.startPath);
}

bool ConfirmChosenPath(const FileChoice& choice, const QString& path)
{
    // The message is reached only in Save mode with askBeforeCreate set and no such path on disk.
    if (choice.mode != FileChoice::Save || !choice.askBeforeCreate || QFileInfo::exists(path))
        return true;
    const QString text = QDir::toNativeSeparators(path) + QLatin1Char('\n')
                         + QCoreApplication::translate("FileChooser", "This file does not exist.\nDo you want to create it?");
    return TsyMessageBoxText(text, MB_YESNO | MB_ICONWARNING, 0, choice.caption) == IDYES;
}

FileChooserHandler SetFileChooserHandler(FileChooserHandler h)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    FileChooserHandler old = g_handler;
    g_handler = std::move(h);
    return old;
}

QStringList ChooseFiles(const FileChoice& choice)
{
    FileChooserHandler h;
    {
        std::lock_guard<std::mutex> lock(g_handlerLock);
        // The call works on a copy made under the lock, so a handler may itself call
        // SetFileChooserHandler without deadlock.
        h = g_handler;
    }
    QStringList paths = h ? h(choice) : RunFileDialog(choice);
    // A handler may return more than was asked for: in Open mode {a, b} becomes {a}.
    if (choice.mode != FileChoice::OpenMany && paths.size() > 1)
        paths.erase(paths.begin() + 1, paths.end());
    return paths;
}

QString ChooseFile(const FileChoice& choice)
{
    const QStringList paths = ChooseFiles(choice);
    return paths.isEmpty() ? QString() : paths.front();
}
