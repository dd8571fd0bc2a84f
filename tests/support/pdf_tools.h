#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The command-line PDF tools (poppler's pdftotext, pdffonts, pdfinfo, pdfimages and qpdf) run on
// files the tests wrote, to read them back as other programs do.
namespace ZarnPdfTools {

struct Run {
    // -1 when the tool is not installed or did not finish.
    int exitCode = -1;
    QString out;
    QString err;
};

inline bool available(const QStringList& tools)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    }
    return true;
}

inline Run run(const QString& tool, const QStringList& arguments)
{
    Run result;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The text of pages first to last (from 1) in reading order; -1 for the last page.
inline QString text(const QString& pdf, int first = 1, int last = -1)
{
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                          QString::number(first)};
    if (last > 0)
        arguments << QStringLiteral("-l") << QString::number(last);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-")).out;
}

// The value of one line of pdfinfo ("Title", "Pages", "Page size").
inline QString info(const QString& pdf, const QString& key)
{
    const QStringList lines = run(QStringLiteral("pdfinfo"), {pdf}).out.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

} // namespace ZarnPdfTools
