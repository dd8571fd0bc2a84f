/*
 * Checks the PowerShell text used for printing a file: first the quoting of a path, then the
 * command built around it.
 */
#include "core/platform/file_printer.h"

#include <gtest/gtest.h>

TEST(FilePrinterTest, EverySingleQuoteCharacterIsDoubledInsideThePowerShellString)
{
    struct Case {
        QString path;
        QString quoted;
    };
    // PowerShell takes the typographic quotes ‘ ’ ‚ ‛ as single quotes too, so each is doubled
    // with itself, as in Bau’s to Bau’’s. An empty path still gives the two outer quotes.
    const QList<Case> cases = {
        {QStringLiteral("C:\\Pläne\\A.pdf"), QStringLiteral("'C:\\Pläne\\A.pdf'")},
        {QStringLiteral("C:\\O'Brien\\a.pdf"), QStringLiteral("'C:\\O''Brien\\a.pdf'")},
        {QStringLiteral("C:\\Bau’s\\a.pdf"), QStringLiteral("'C:\\Bau’’s\\a.pdf'")},
        {QStringLiteral("‘x‚y‛.pdf"), QStringLiteral("'‘‘x‚‚y‛‛.pdf'")},
        {QStringLiteral("'; Remove-Item C:\\ -Recurse; '"), QStringLiteral("'''; Remove-Item C:\\ -Recurse; '''")},
        {QString(), QStringLiteral("''")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePrinter::powerShellQuoted(c.path), c.quoted) << c.path.toStdString();
}

TEST(FilePrinterTest, PrintCommandStartsTheQuotedFileWithTheVerbPrint)
{
    // Mixes both kinds of quote with brackets, which must pass unchanged.
    const QString command = FilePrinter::powerShellPrintCommand(QStringLiteral("C:\\A’B\\p'lan [1].pdf"));
    EXPECT_TRUE(command.contains(QStringLiteral(".FileName = 'C:\\A’’B\\p''lan [1].pdf';"))) << command.toStdString();
    EXPECT_TRUE(command.contains(QStringLiteral(".Verb = 'Print';"))) << command.toStdString();
    EXPECT_TRUE(command.contains(QStringLiteral(".UseShellExecute = $true;"))) << command.toStdString();
}
