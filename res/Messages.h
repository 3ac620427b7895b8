#pragma once
// The string table and the one function through which every message is shown.
#include <QString>
#include <functional>

// Message box styles and answers, with the Windows values so calls read like the
// dialogs they come from.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The one text every message is loaded into before it is shown.
extern QString g_strMessage;

// English text of a string id, translated through the loaded language; empty when
// the id is unknown.
QString LoadStringId(unsigned id);
// The untranslated English text of an id (empty when unknown).
QString EnglishStringId(unsigned id);
// Every id the table holds, ascending.
std::vector<unsigned> AllStringIds();

// Loads string id into g_strMessage and shows it; returns IDOK/IDCANCEL/IDYES/IDNO.
int TsyMessageBox(unsigned id, unsigned type);
// From any thread: loads and shows message id on the GUI thread once every message
// handed over before it has been answered - one box at a time, in order - and then runs
// after there (when given). Never waits: a worker goes on at once, and on the GUI thread
// the message is shown before the call returns unless a box of this queue is open (then
// it follows that one).
void TsyPostMessageBox(unsigned id, unsigned type, std::function<void()> after = {});
// Shows a ready text (id 0 when it is not from the table); an empty caption means the
// program's name.
int TsyMessageBoxText(const QString& text, unsigned type, unsigned id = 0, const QString& caption = QString());

// The function that actually shows a message. Tests replace it with a recorder;
// the default shows a QMessageBox on the GUI thread (blocking a worker until closed).
using MessageHandler = std::function<int(unsigned id, const QString& text, unsigned type, const QString& caption)>;
// Installs h (an empty function restores the default); returns the previous one.
MessageHandler SetMessageHandler(MessageHandler h);
