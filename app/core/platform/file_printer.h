#pragma once

#include <QString>
#include <optional>

// Hands a file to the system's printing: on Windows to the program associated with the file's
// type (verb Print), elsewhere to the print spooler command "lp".
class FilePrinter {
public:
    // Starts printing without waiting for it; the German reason when it could not be started.
    static std::optional<QString> print(const QString& path);

    // The text as a single-quoted PowerShell string. PowerShell ends such a string at any of the
    // single-quote characters, the typographic ones too, so every one of them is doubled.
    static QString powerShellQuoted(const QString& text);
    // The PowerShell command that prints the file with its associated program.
    static QString powerShellPrintCommand(const QString& path);
};
