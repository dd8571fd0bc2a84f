#include "core/platform/file_printer.h"

#include "core/platform/detached_process.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

QString FilePrinter::powerShellQuoted(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        quoted += c;
        if (QStringView(u"'\u2018\u2019\u201A\u201B").contains(c))
            quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString FilePrinter::powerShellPrintCommand(const QString& path)
{
    // A shell start with the verb, not Start-Process: that takes its path as a wildcard pattern,
    // in which brackets of a file name have a meaning.
    return QStringLiteral("$s = New-Object System.Diagnostics.ProcessStartInfo; $s.FileName = ") +
           powerShellQuoted(QDir::toNativeSeparators(path)) +
           QStringLiteral("; $s.Verb = 'Print'; $s.UseShellExecute = $true; "
                          "[void][System.Diagnostics.Process]::Start($s)");
}

std::optional<QString> FilePrinter::print(const QString& path)
{
    QString program;
    QStringList arguments;
#ifdef Q_OS_WIN
    program = QStringLiteral("powershell.exe");
    arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), powerShellPrintCommand(path)};
#else
    program = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (program.isEmpty())
        return QStringLiteral("Der Druckbefehl \u201Elp\u201C ist auf diesem System nicht vorhanden.");
    // One argument, no shell: no character of the path is interpreted. An absolute path cannot
    // be taken for an option.
    arguments = {QFileInfo(path).absoluteFilePath()};
#endif
    QString error;
    if (!DetachedProcess::start(program, arguments, &error))
        return error.isEmpty() ? QStringLiteral("Der Druckbefehl konnte nicht gestartet werden.") : error;
    return std::nullopt;
}
