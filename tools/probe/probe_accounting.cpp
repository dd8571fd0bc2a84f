// Accounting: the booking lines of fee and contractor invoices for a period, and the stored
// export settings with the panel's save and refresh.
#include "probe_clock.h"
#include "zarn_tool.h"

#include "core/accounting/accounting_panel_session.h"
#include "core/accounting/accounting_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"

#include <QCoreApplication>

namespace {

using ZarnJson::str;

const QString accountingVerbs = QStringLiteral("collect, settings");

AccountingRepository repository()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    return AccountingRepository(database, WorkspaceRepository(database));
}

ZarnDateTime dateOption(const ZarnToolArgs& args, const QString& name)
{
    const QString text = args.requireOption(name);
    const std::optional<ZarnDateTime> date = ZarnFormat::parseDate(text);
    if (!date)
        throw ZarnError(QStringLiteral("--%1 ist kein Datum: „%2“").arg(name, text));
    return *date;
}

ordered_json linesJson(const QList<CollectedBooking>& lines)
{
    ordered_json list = ordered_json::array();
    for (const CollectedBooking& line : lines) {
        const AccountingBooking& b = line.booking;
        list.push_back({{"date", str(b.date.toIso8601())},
                        {"documentNo", str(b.documentNo)},
                        {"text", str(b.text)},
                        {"gross", b.gross},
                        {"net", b.net},
                        {"vatPercent", b.vatPercent},
                        {"debitAccount", str(b.debitAccount)},
                        {"creditAccount", str(b.creditAccount)},
                        {"taxCode", str(b.taxCode)},
                        {"projectNumber", str(b.projectNumber)},
                        {"partner", str(b.partner)},
                        {"dueDate", b.dueDate ? ordered_json(str(b.dueDate->toIso8601())) : ordered_json()},
                        {"currency", str(b.currency)},
                        {"outgoing", b.outgoing},
                        {"sourceType", str(line.sourceType)},
                        {"sourceId", str(line.sourceId)}});
    }
    return list;
}

ordered_json collect(const ZarnToolArgs& args)
{
    AccountingRepository accounting = repository();
    const AccountingSelection selection{.outgoing = !args.flag(QStringLiteral("no-outgoing")),
                                        .incoming = !args.flag(QStringLiteral("no-incoming")),
                                        .onlyNew = !args.flag(QStringLiteral("all"))};
    return {{"lines", linesJson(accounting.collect(dateOption(args, QStringLiteral("from")),
                                                   dateOption(args, QStringLiteral("to")), selection,
                                                   accounting.loadSettings()))}};
}

// Runs the session's queued steps and the answers they queue in turn (load or save, then the
// refresh).
void settle()
{
    for (int round = 0; round < 3; ++round) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

ordered_json settings(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    AccountingPanelSession session(repository());
    QString failure;
    QObject::connect(&session, &AccountingPanelSession::failed, [&](const QString& message) { failure = message; });
    session.load();
    settle();
    if (const std::optional<QString> changes = args.option(QStringLiteral("save"))) {
        const AccountingSettings loaded = session.settings().value_or(AccountingSettings());
        session.save(loaded.copyWith(ZarnJson::parse(*changes)));
        settle();
    }
    if (!failure.isEmpty())
        throw ZarnError(failure);
    return {{"settings", session.settings().value_or(AccountingSettings()).toJson()},
            {"from", str(session.from().toIso8601())},
            {"to", str(session.to().toIso8601())},
            {"lines", linesJson(session.lines())}};
}

ordered_json accounting(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(accountingVerbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1), {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("save"), QStringLiteral("now")},
        {QStringLiteral("no-outgoing"), QStringLiteral("no-incoming"), QStringLiteral("all")});
    if (verb == u"collect")
        return collect(args);
    if (verb == u"settings")
        return settings(args);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, accountingVerbs));
}

} // namespace

QList<ZarnToolCommand> probeAccountingCommands()
{
    return {
        {QStringLiteral("accounting"),
         QStringLiteral("accounting collect --from <D> --to <D> [--no-outgoing] [--no-incoming] [--all] | "
                        "settings [--save <JSON>] [--now <T>]"),
         QStringLiteral("Buchhaltung: Buchungszeilen der Honorar- und Unternehmerrechnungen, Einstellungen"),
         accounting},
    };
}
