#pragma once
// The wait cursor for the life of a scope, ended on every path.
#include <QApplication>

class CCmdWaitCursor {
public:
    CCmdWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CCmdWaitCursor() { QApplication::restoreOverrideCursor(); }
    CCmdWaitCursor(const CCmdWaitCursor&) = delete;
    CCmdWaitCursor& operator=(const CCmdWaitCursor&) = delete;
};

// Messages the data exchange of these dialogs shows for a number it cannot take.
enum : unsigned {
    IDS_CMD_PARSE_INT = 9501,
    IDS_CMD_PARSE_UINT = 9502,
    IDS_CMD_PARSE_LINE_SPACING = 9503,
};
