/*
 * Turns SQLite failures into German sentences for the user, while the raw message is passed to the
 * base error beside them. The result code picks the sentence; the message and the statement's
 * first word refine it for constraints. Exact extended codes are tried first, then the primary
 * code, and whatever remains shows SQLite's own text.
 */
#include "core/util/zarn_error.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// The fields that CHECK constraints of the schema guard, as the user knows them.
QString checkedField(const QString& sqliteMessage)
{
    // Captures the first identifier of the failed expression, past an opening parenthesis: "CHECK
    // constraint failed: amount >= 0" gives "amount", hence "Betrag". An expression starting with
    // a function call yields the function's name, which has no label.
    static const QRegularExpression expression(QStringLiteral("CHECK constraint failed: *\\(?\\s*([A-Za-z_]+)"));
    const QString column = expression.match(sqliteMessage).captured(1);
    static const std::pair<const char*, const char*> labels[] = {
        {"stage", "Freigabestufe"},     {"decision", "Entscheidung"}, {"status", "Status"},
        {"amount", "Betrag"},           {"progress", "Fortschritt"},  {"kind", "Art"},
        {"relation_type", "Beziehung"}, {"asset_type", "Dateiart"},
    };
    for (const auto& [name, label] : labels)
        if (column == QLatin1String(name))
            return QString::fromUtf8(label);
    // Empty tells sentence() to use its general wording.
    return {};
}

QString firstWord(const QString& statement)
{
    // A statement that opens with an SQL comment gives an empty word, so the foreign key case
    // falls through to its neutral sentence.
    static const QRegularExpression word(QStringLiteral("^\\s*([A-Za-z]+)"));
    return word.match(statement).captured(1).toUpper();
}

} // namespace

// sentence() runs while the base is being built, before m_code is set, so it must work from its
// arguments alone.
ZarnSqlError::ZarnSqlError(const QString& sqliteMessage, int code, const QString& statement)
    : ZarnError(sentence(sqliteMessage, code, statement), sqliteMessage), m_code(code)
{
}

QString ZarnSqlError::sentence(const QString& sqliteMessage, int code, const QString& statement)
{
    if (code == SQLITE_CONSTRAINT_TRIGGER) {
        // A constraint that fails inside a trigger's program is reported as the trigger's; the
        // schema's own triggers refuse with German sentences, which stand as they are.
        static const std::pair<const char*, int> kinds[] = {
            {"FOREIGN KEY constraint failed", SQLITE_CONSTRAINT_FOREIGNKEY},
            {"CHECK constraint failed", SQLITE_CONSTRAINT_CHECK},
            {"NOT NULL constraint failed", SQLITE_CONSTRAINT_NOTNULL},
            {"UNIQUE constraint failed", SQLITE_CONSTRAINT_UNIQUE},
        };
        // The recursion goes one level deep, since no kind in the table is the trigger code
        // itself.
        for (const auto& [text, kind] : kinds)
            if (sqliteMessage.startsWith(QLatin1String(text)))
                return sentence(sqliteMessage, kind, statement);
        return sqliteMessage;
    }
    switch (code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // A delete fails here because other rows still point at the entry, an insert because its
        // own target is absent. Other statements can fail either way, so their sentence names
        // both.
        if (firstWord(statement) == u"DELETE")
            return QStringLiteral("Der Eintrag wird noch von anderen Daten verwendet und kann nicht gelöscht werden.");
        if (firstWord(statement) == u"INSERT")
            return QStringLiteral("Der Eintrag verweist auf einen Datensatz, den es nicht gibt.");
        return QStringLiteral("Die Änderung verweist auf einen Datensatz, den es nicht gibt, oder entfernt einen, "
                              "der noch verwendet wird.");
    case SQLITE_CONSTRAINT_CHECK: {
        const QString field = checkedField(sqliteMessage);
        return field.isEmpty() ? QStringLiteral("Ein Wert liegt außerhalb des erlaubten Bereichs.")
                               : QStringLiteral("Der Wert für „%1“ ist nicht zulässig.").arg(field);
    }
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("Eine Pflichtangabe fehlt.");
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("Der Eintrag ist schon vorhanden.");
    default:
        break;
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY. Constraint kinds without a case above end in the general rule
    // sentence.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Die Änderung verletzt eine Regel der Datenbank.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank ist gerade von einem anderen Vorgang belegt.");
    case SQLITE_FULL:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr für die Datenbank.");
    case SQLITE_READONLY:
        return QStringLiteral("Die Datenbank ist schreibgeschützt.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Die Datenbankdatei ist beschädigt.");
    case SQLITE_IOERR:
        return QStringLiteral("Die Datenbankdatei lässt sich nicht lesen oder schreiben.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Die Datenbankdatei lässt sich nicht öffnen.");
    case SQLITE_NOMEM:
        return QStringLiteral("Der Arbeitsspeicher reicht für diese Aktion nicht aus.");
    default:
        // Faults of the program itself (a statement the schema does not fit): SQLite's text
        // says more than any sentence could.
        return sqliteMessage;
    }
}
