/*
 * Checks how a failed action becomes one German sentence for the user and one line in the log.
 * ZarnFailure::text builds the sentence from the action and an exception or plain message, clause
 * trims a message for use inside a longer sentence, and report logs the text, hands it to an
 * optional sink and returns it. The last test provokes real SQLite and XML errors to show that the
 * technical cause goes to the log and stays out of the displayed text.
 */
#include "core/ava/xml_doc.h"
#include "core/data/zarn_connection.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

TEST(FailureReportTest, LeadInNamesTheActionAndTheMessage)
{
    // ZarnError and std::runtime_error pass their own message on, the latter read as UTF-8. The
    // SQL error and bad_alloc get a German sentence in place of their technical text. A thrown int
    // and a null exception_ptr both end in the same fallback, so callers need not check for null.
    const struct {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {std::make_exception_ptr(ZarnError(QStringLiteral("Die Datei ist gesperrt."))),
         QStringLiteral("Speichern fehlgeschlagen: Die Datei ist gesperrt.")},
        {std::make_exception_ptr(ZarnSqlError(QStringLiteral("database is locked"), 5)),
         QStringLiteral("Speichern fehlgeschlagen: Die Datenbank ist gerade von einem anderen Vorgang belegt.")},
        {std::make_exception_ptr(std::bad_alloc()),
         QStringLiteral("Speichern fehlgeschlagen: Der Arbeitsspeicher reicht für diese Aktion nicht aus.")},
        {std::make_exception_ptr(std::runtime_error("Größe überschritten")),
         QStringLiteral("Speichern fehlgeschlagen: Größe überschritten")},
        {std::make_exception_ptr(42), QStringLiteral("Speichern fehlgeschlagen: unbekannter Fehler")},
        {std::exception_ptr(), QStringLiteral("Speichern fehlgeschlagen: unbekannter Fehler")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZarnFailure::text(QStringLiteral("Speichern"), c.error), c.expected);
    // The overload for plain text puts the message behind the same lead-in, without any exception.
    EXPECT_EQ(ZarnFailure::text(QStringLiteral("Update-Prüfung"), QStringLiteral("HTTP 404")),
              QStringLiteral("Update-Prüfung fehlgeschlagen: HTTP 404"));
}

TEST(FailureReportTest, ClauseDropsTheClosingFullStopOnly)
{
    // Surrounding blanks go first, otherwise the full stop in the first case would not be at the
    // end. Only a single closing full stop is dropped: the one after Vers. stays, and so do the
    // three dots of an ellipsis.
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
    // The returned text, the line shown and the logged line must agree, so a caller can reuse the
    // result without building it again.
    EXPECT_EQ(text, QStringLiteral("Cloud-Start fehlgeschlagen: Kein Netz."));
    EXPECT_EQ(shown, QStringList{text});

    // Without a sink only the log line is written.
    ZarnFailure::report(QStringLiteral("Abgleich"), QStringLiteral("Zeitüberschreitung"));
    const QStringList lines = log->tail();
    // START plus one line per report. Reported failures are logged as INFO, not as FEHLER.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [INFO] Cloud-Start fehlgeschlagen: Kein Netz.")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" [INFO] Abgleich fehlgeschlagen: Zeitüberschreitung")));
    EXPECT_EQ(shown.size(), 1);
}

TEST(FailureReportTest, DatabaseAndXmlFailuresReadAsGermanSentencesWithTheCauseInTheLog)
{
    const QString data = ZarnTestEnv::freshDir(QStringLiteral("data"));
    ErrorLog* log = ErrorLog::init(data);
    ZarnConnection c(QDir(data).filePath(QStringLiteral("t.sqlite")));
    // SQLite checks foreign keys only on connections that switch this on. Without it the first two
    // statements below would succeed and yield no error to report.
    c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    c.execute(QStringLiteral("CREATE TABLE items (id TEXT PRIMARY KEY)"));
    c.execute(QStringLiteral("CREATE TABLE moves (id TEXT PRIMARY KEY, item_id TEXT NOT NULL REFERENCES items(id), "
                             "stage INTEGER NOT NULL CHECK(stage BETWEEN 1 AND 3))"));
    c.execute(QStringLiteral("INSERT INTO items VALUES ('a')"));
    // This row makes two later cases fail: it keeps item a in use for the DELETE, and it occupies
    // the key m for the duplicate INSERT.
    c.execute(QStringLiteral("INSERT INTO moves VALUES ('m', 'a', 1)"));
    // Runs a statement that is expected to fail and keeps its exception for later. If the
    // statement succeeds, the result is a null pointer, which the ASSERT_TRUE in the loop catches.
    const auto failure = [&](const QString& sql) {
        try {
            c.execute(sql);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    QString xmlError;
    QString xmlDetail;
    // Award is closed by the GAEB tag on the third line, hence Zeile 3 in the sentence. The parser
    // returns a null document and gives the readable message and the technical detail separately.
    EXPECT_TRUE(XmlDoc::parse(u"<GAEB>\n<Award>\n</GAEB>", &xmlError, &xmlDetail).isNull());
    // The statements run while this array is being filled, in order, and since each one fails, the
    // two rows stay as they were for the next. The INSERT and the DELETE raise the same SQLite
    // text but need different sentences, so that text alone cannot decide the wording. Stage 4
    // lies outside the range 1 to 3, and the user sees a German field name in place of the
    // condition.
    const struct {
        std::exception_ptr error;
        const char* shown;
        const char* logged;
    } cases[] = {
        {failure(QStringLiteral("INSERT INTO moves VALUES ('n', 'fehlt', 1)")),
         "Der Eintrag verweist auf einen Datensatz, den es nicht gibt.", "FOREIGN KEY constraint failed"},
        {failure(QStringLiteral("DELETE FROM items WHERE id = 'a'")),
         "Der Eintrag wird noch von anderen Daten verwendet und kann nicht gelöscht werden.",
         "FOREIGN KEY constraint failed"},
        {failure(QStringLiteral("INSERT INTO moves VALUES ('o', 'a', 4)")),
         "Der Wert für „Freigabestufe“ ist nicht zulässig.", "CHECK constraint failed: stage BETWEEN 1 AND 3"},
        {failure(QStringLiteral("INSERT INTO moves VALUES ('m', 'a', 2)")), "Der Eintrag ist schon vorhanden.",
         "UNIQUE constraint failed: moves.id"},
        {std::make_exception_ptr(ZarnError(xmlError, xmlDetail)),
         "Die XML-Datei ist nicht wohlgeformt: Fehler in Zeile 3.", "Opening and ending tag mismatch"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.error) << c.shown;
        const QString shown = ZarnFailure::report(QStringLiteral("Speichern"), c.error);
        EXPECT_EQ(shown, QStringLiteral("Speichern fehlgeschlagen: ") + QString::fromUtf8(c.shown));
        EXPECT_FALSE(shown.contains(QString::fromUtf8(c.logged)));
        // The cause has to stand on the last log line, so this must be read right after each
        // report, before the next case adds its own entry.
        EXPECT_TRUE(log->tail().last().contains(QString::fromUtf8(c.logged))) << log->tail().last().toStdString();
    }
}
