// Accounting: the booking lines of fee and contractor invoices for a period, the stored export
// settings with the panel's save and refresh, the export files of the five formats and the
// export log.
#include "probe_clock.h"
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/accounting/accounting_export.h"
#include "core/accounting/accounting_panel_session.h"
#include "core/accounting/accounting_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using ZarnJson::str;

using ZarnJson::Mode;

const QString accountingVerbs = QStringLiteral("collect, settings, export, mark, log");
const QString settingName = QStringLiteral("accounting.settings");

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
                        {"costCenter", str(b.costCenter)},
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

// The changes of --save over the loaded settings: their keys read as the stored document's.
AccountingSettingsChanges changesOf(const AccountingSettings& loaded, const QString& json)
{
    ordered_json merged = loaded.toJson();
    const ordered_json changes = ZarnJson::parse(json);
    if (!changes.is_object())
        throw ZarnError(QStringLiteral("--save muss ein JSON-Objekt sein."));
    merged.update(changes);
    const AccountingSettings s = AccountingSettings::fromJson(merged);
    return {s.format,         s.debtorAccount, s.revenueAccount, s.taxCodeOut,  s.creditorAccount,
            s.expenseAccount, s.taxCodeIn,     s.datevAdvisor,   s.datevClient, s.datevAccountLength};
}

ordered_json settings(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    ZarnDatabase& database = ZarnDatabase::instance();
    if (const std::optional<QString> json = args.option(QStringLiteral("store")))
        repository().saveSettings(AccountingSettings::fromJson(ZarnJson::parse(*json)));
    if (const std::optional<QString> text = args.option(QStringLiteral("raw")))
        database.writeAppSetting(settingName, *text);
    AccountingPanelSession session(repository());
    QString failure;
    QObject::connect(&session, &AccountingPanelSession::failed, [&](const QString& message) { failure = message; });
    session.load();
    settle();
    if (const std::optional<QString> changes = args.option(QStringLiteral("save"))) {
        const AccountingSettings loaded = session.settings().value_or(AccountingSettings());
        session.save(loaded.copyWith(changesOf(loaded, *changes)));
        settle();
    }
    if (!failure.isEmpty())
        throw ZarnError(failure);
    const std::optional<QString> stored = database.readAppSetting(settingName);
    return {{"settings", session.settings().value_or(AccountingSettings()).toJson()},
            {"stored", stored ? ordered_json(str(*stored)) : ordered_json()},
            {"from", str(session.from().toIso8601())},
            {"to", str(session.to().toIso8601())},
            {"lines", linesJson(session.lines())}};
}

std::optional<ZarnDateTime> bookingDate(const ordered_json& object, const char* key, int index)
{
    const std::optional<QString> text = ZarnJson::readOptString(object, key, Mode::record);
    if (!text)
        return std::nullopt;
    const std::optional<ZarnDateTime> date = ZarnDateTime::parse(*text);
    if (!date)
        throw ZarnError(QStringLiteral("Buchung %1: „%2“ ist kein Datum: „%3“").arg(index + 1).arg(key, *text));
    return date->toLocal();
}

// A list of objects with the booking's field names, dates as YYYY-MM-DD.
QList<AccountingBooking> bookingsOf(const QString& path)
{
    const ordered_json list = ProbeRows::readFile(path);
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Buchungen müssen eine JSON-Liste sein."));
    QList<AccountingBooking> bookings;
    for (int k = 0; k < int(list.size()); ++k) {
        const ordered_json& o = list[k];
        if (!o.is_object())
            throw ZarnError(QStringLiteral("Buchung %1 ist kein JSON-Objekt.").arg(k + 1));
        try {
            AccountingBooking b;
            const std::optional<ZarnDateTime> date = bookingDate(o, "date", k);
            if (!date)
                throw ZarnError(QStringLiteral("Buchung %1: das Datum fehlt.").arg(k + 1));
            b.date = *date;
            b.documentNo = ZarnJson::readString(o, "documentNo", {}, Mode::record);
            b.text = ZarnJson::readString(o, "text", {}, Mode::record);
            b.gross = ZarnJson::readNumber(o, "gross", 0, Mode::record);
            b.net = ZarnJson::readNumber(o, "net", 0, Mode::record);
            b.vatPercent = ZarnJson::readNumber(o, "vatPercent", 0, Mode::record);
            b.debitAccount = ZarnJson::readString(o, "debitAccount", {}, Mode::record);
            b.creditAccount = ZarnJson::readString(o, "creditAccount", {}, Mode::record);
            b.taxCode = ZarnJson::readString(o, "taxCode", {}, Mode::record);
            b.costCenter = ZarnJson::readString(o, "costCenter", {}, Mode::record);
            b.partner = ZarnJson::readString(o, "partner", {}, Mode::record);
            b.dueDate = bookingDate(o, "dueDate", k);
            b.currency = ZarnJson::readString(o, "currency", {}, Mode::record);
            b.outgoing = ZarnJson::readBool(o, "outgoing", false, Mode::record);
            bookings.append(std::move(b));
        } catch (const ZarnError&) {
            throw;
        } catch (const std::exception& e) {
            throw ZarnError(
                QStringLiteral("Buchung %1 ist nicht lesbar: %2").arg(k + 1).arg(QString::fromUtf8(e.what())));
        }
    }
    return bookings;
}

ordered_json exportFile(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    if (args.positional().size() != 2)
        throw ZarnError(QStringLiteral("Es fehlen <buchungen.json> und <ordner>."));
    AccountingSettings settings = repository().loadSettings();
    if (const std::optional<QString> json = args.option(QStringLiteral("settings")))
        settings = AccountingSettings::fromJson(ZarnJson::parse(*json));
    if (const std::optional<QString> format = args.option(QStringLiteral("format"))) {
        const AccountingFormat chosen = AccountingFormatInfo::parse(*format);
        if (AccountingFormatInfo::name(chosen) != *format)
            throw ZarnError(QStringLiteral("Unbekanntes Format „%1“: csv, datev, bmd, banana, abacus.").arg(*format));
        settings = settings.copyWith({.format = chosen});
    }
    const AccountingFile file = AccountingExport::build(bookingsOf(args.positional().first()), settings);
    const QString folder = args.positional().last();
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(folder));
    const QString path = QDir(folder).filePath(file.fileName);
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, file.bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
    return {{"file", str(path)}, {"count", file.count}, {"size", file.bytes.size()}};
}

// TYPE:ID words: the log rows of the export, and the fee invoices' own marks.
ordered_json mark(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    const QString fileName = args.requireOption(QStringLiteral("file"));
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlen die Rechnungen als TYP:ID."));
    QList<ExportedInvoice> invoices;
    QStringList feeIds;
    for (const QString& word : args.positional()) {
        const qsizetype colon = word.indexOf(u':');
        const QString type = word.left(colon);
        if (colon <= 0 || (type != AccountingSource::feeInvoice && type != AccountingSource::avaInvoice))
            throw ZarnError(QStringLiteral("„%1“ ist nicht fee_invoice:ID oder ava_invoice:ID.").arg(word));
        invoices.append({word.mid(colon + 1), type});
        if (type == AccountingSource::feeInvoice)
            feeIds.append(word.mid(colon + 1));
    }
    repository().markExported(invoices, fileName);
    FeeRepository(ZarnDatabase::instance()).markExported(feeIds);
    return {{"marked", invoices.size()}, {"file", str(fileName)}};
}

ordered_json log()
{
    ordered_json rows = ordered_json::array();
    ZarnDatabase::instance().database().forEach(
        QStringLiteral("SELECT source_type, source_id, exported_at, file_name FROM accounting_export_log "
                       "ORDER BY source_type, source_id"),
        {}, [&](const ZarnRowView& row) {
            rows.push_back({{"sourceType", str(row.text(0))},
                            {"sourceId", str(row.text(1))},
                            {"exportedAt", str(row.text(2))},
                            {"fileName", str(row.text(3))}});
        });
    return {{"log", rows}};
}

ordered_json accounting(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(accountingVerbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments.mid(1),
                            {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("save"),
                             QStringLiteral("now"), QStringLiteral("store"), QStringLiteral("raw"),
                             QStringLiteral("format"), QStringLiteral("settings"), QStringLiteral("file")},
                            {QStringLiteral("no-outgoing"), QStringLiteral("no-incoming"), QStringLiteral("all")});
    if (verb == u"collect")
        return collect(args);
    if (verb == u"settings")
        return settings(args);
    if (verb == u"export")
        return exportFile(args);
    if (verb == u"mark")
        return mark(args);
    if (verb == u"log")
        return log();
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, accountingVerbs));
}

} // namespace

QList<ZarnToolCommand> probeAccountingCommands()
{
    return {
        {QStringLiteral("accounting"),
         QStringLiteral("accounting collect --from <D> --to <D> [--no-outgoing] [--no-incoming] [--all] | "
                        "settings [--store <JSON> | --raw <TEXT>] [--save <JSON>] [--now <T>] | "
                        "export [--format <F>] [--settings <JSON>] [--now <T>] <buchungen.json> <ordner> | "
                        "mark --file <NAME> [--now <T>] <TYP:ID>… | log"),
         QStringLiteral("Buchhaltung: Buchungszeilen der Honorar- und Unternehmerrechnungen, Einstellungen, "
                        "Exportdateien, Exportprotokoll"),
         accounting},
    };
}
