#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(FailureReportTest, LeadInNamesTheActionAndTheMessage)
{
    const struct {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {std::make_exception_ptr(ZarnError(QStringLiteral("Die Datei ist gesperrt."))),
         QStringLiteral("Speichern fehlgeschlagen: Die Datei ist gesperrt.")},
        {std::make_exception_ptr(ZarnSqlError(QStringLiteral("database is locked"), 5)),
         QStringLiteral("Speichern fehlgeschlagen: database is locked")},
        {std::make_exception_ptr(std::runtime_error("Größe überschritten")),
         QStringLiteral("Speichern fehlgeschlagen: Größe überschritten")},
        {std::make_exception_ptr(42), QStringLiteral("Speichern fehlgeschlagen: unbekannter Fehler")},
        {std::exception_ptr(), QStringLiteral("Speichern fehlgeschlagen: unbekannter Fehler")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZarnFailure::text(QStringLiteral("Speichern"), c.error), c.expected);
    EXPECT_EQ(ZarnFailure::text(QStringLiteral("Update-Prüfung"), QStringLiteral("HTTP 404")),
              QStringLiteral("Update-Prüfung fehlgeschlagen: HTTP 404"));
}

TEST(FailureReportTest, ClauseDropsTheClosingFullStopOnly)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" Der Ordner fehlt. "), QStringLiteral("Der Ordner fehlt")},
        {QStringLiteral("HTTP 404"), QStringLiteral("HTTP 404")},
        {QStringLiteral("Vers. 2 oder neuer."), QStringLiteral("Vers. 2 oder neuer")},
        {QStringLiteral("Warte auf Antwort..."), QStringLiteral("Warte auf Antwort...")},
        {QString(), QString()},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(ZarnFailure::clause(message), expected) << message.toStdString();
}

TEST(FailureReportTest, ReportLogsTheTextAndShowsItThroughTheSink)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    QStringList shown;
    const QString text = ZarnFailure::report(QStringLiteral("Cloud-Start"),
                                             std::make_exception_ptr(ZarnError(QStringLiteral("Kein Netz."))),
                                             [&](const QString& line) { shown.append(line); });
    EXPECT_EQ(text, QStringLiteral("Cloud-Start fehlgeschlagen: Kein Netz."));
    EXPECT_EQ(shown, QStringList{text});

    // Without a sink only the log line is written.
    ZarnFailure::report(QStringLiteral("Abgleich"), QStringLiteral("Zeitüberschreitung"));
    const QStringList lines = log->tail();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [INFO] Cloud-Start fehlgeschlagen: Kein Netz.")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" [INFO] Abgleich fehlgeschlagen: Zeitüberschreitung")));
    EXPECT_EQ(shown.size(), 1);
}
