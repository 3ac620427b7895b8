#pragma once
// The one function through which every dialog asks the operator for a file.
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

// What a dialog asks for. The filter is Qt's: "Name (*.ext)" entries separated by ";;".
struct FileChoice {
    enum Mode { Open, OpenMany, Save };
    FileChoice(Mode m, QWidget* p, const QString& cap, const QString& f, const QString& suffix = QString(),
               const QString& start = QString(), bool askCreate = false)
        : mode(m), parent(p), caption(cap), filter(f), defaultSuffix(suffix), startPath(start),
          askBeforeCreate(askCreate)
    {
    }

    Mode mode = Open;
    QWidget* parent = nullptr;
    QString caption;       // empty: the chooser's own title
    QString filter;
    QString defaultSuffix; // without the dot; added to a typed name that has none
    QString startPath;     // the name (or path) the chooser starts with
    bool askBeforeCreate = false; // Save: a name that does not exist yet is confirmed first
};

// Asks for one path; empty when the operator cancelled.
QString ChooseFile(const FileChoice& choice);
// Asks for paths (one unless the mode is OpenMany); empty when the operator cancelled.
QStringList ChooseFiles(const FileChoice& choice);

// The function that actually asks. Tests replace it with one that answers without a
// window; the default runs a QFileDialog.
using FileChooserHandler = std::function<QStringList(const FileChoice& choice)>;
// Installs h (an empty function restores the default); returns the previous one.
FileChooserHandler SetFileChooserHandler(FileChooserHandler h);

// The pieces of the default chooser. Sets up dlg for the choice.
void SetUpFileDialog(QFileDialog& dlg, const FileChoice& choice);
// Whether path may be returned: with askBeforeCreate, a path that does not exist yet is
// confirmed through the message function first; false sends the operator back to the
// chooser.
bool ConfirmChosenPath(const FileChoice& choice, const QString& path);
