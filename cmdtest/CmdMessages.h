#pragma once
// Messages the data exchange of these dialogs shows for a number it cannot take.
enum : unsigned {
    IDS_CMD_PARSE_INT = 9501,
    IDS_CMD_PARSE_UINT = 9502,
    IDS_CMD_PARSE_LINE_SPACING = 9503,
};
