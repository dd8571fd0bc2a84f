#pragma once

#include <QString>

// Keeps a CSV cell from being run as a formula when a spreadsheet program opens the file.
class CsvSafe {
public:
    static QString text(const QString& text);
};
