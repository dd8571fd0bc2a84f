// Accounting: the booking lines of fee and contractor invoices for a period, the stored export
// settings with the panel's save and refresh, the export files of the five formats and the
// export log.
#include "probe_clock.h"
#include "probe_rows.h"
#include "probe_theme.h"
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
#include "core/util/zarn_task.h"
#include "fees/accounting_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using ZarnJson::str;

using ZarnJson::Mode;

// Shown in both error messages about the action. The comparisons in accounting() do not read this
// list, so a new verb has to be added in both places and in the usage text.
const QString accountingVerbs = QStringLiteral("collect, settings, export, mark, log, panel");
const QString settingName = QStringLiteral("accounting.settings");

// Builds a new repository on each call, over the one database instance. What one of them saves can
// therefore be read back through the next, and the commands need not pass a repository around.
AccountingRepository repository()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    return AccountingRepository(database, WorkspaceRepository(database));
}

// A text that cannot be read as a date ends the command with an error naming the option, so
// callers get a valid date or none of their work is done. Options that may be missing are tested
// by the caller first, as panel does.
ZarnDateTime dateOption(const ZarnToolArgs& args, const QString& name)
{
    const QString text = args.requireOption(name);
    const std::optional<ZarnDateTime> date = ZarnFormat::parseDate(text);
    // The two-argument form of arg replaces both places in one pass, so a "%1" typed by the user
    // is not filled in again.
    if (!date)
        throw ZarnError(QStringLiteral("--%1 ist kein Datum: „%2“").arg(name, text));
    return *date;
}

// Shared by collect, settings and their readers outside. The booking keys are the ones bookingsOf
// reads for the export, with sourceType and sourceId added, so a key renamed here has to be
// renamed there as well. A booking without a due date gets null, not an empty text.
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
                        {"creditNote", b.creditNote},
                        {"sourceType", str(line.sourceType)},
                        {"sourceId", str(line.sourceId)}});
    }
    return list;
}

ordered_json collect(const ZarnToolArgs& args)
{
    AccountingRepository accounting = repository();
    // The switches are negative, so without options both directions are collected and just the new
    // invoices. With --all --no-incoming the selection becomes outgoing true, incoming false,
    // onlyNew false.
    const AccountingSelection selection{.outgoing = !args.flag(QStringLiteral("no-outgoing")),
                                        .incoming = !args.flag(QStringLiteral("no-incoming")),
                                        .onlyNew = !args.flag(QStringLiteral("all"))};
    // The accounts and codes come from the stored settings, not from options; to try others, store
    // them first with the settings command.
    return {{"lines", linesJson(accounting.collect(dateOption(args, QStringLiteral("from")),
                                                   dateOption(args, QStringLiteral("to")), selection,
                                                   accounting.loadSettings()))}};
}

// Runs the session's queued steps and the answers they queue in turn (load or save, then the
// refresh).
void settle()
{
    // The wait lets background work finish, and processing the events then delivers the answers to
    // this thread, where they may queue the next step. One round is thus too few: the first covers
    // the load, the second the refresh it causes, the third is spare. A longer chain of steps
    // would need more rounds.
    for (int round = 0; round < 3; ++round) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The changes of --save over the loaded settings: their keys read as the stored document's.
AccountingSettingsChanges changesOf(const AccountingSettings& loaded, const QString& json)
{
    // Starts from the complete loaded document, so keys not named in --save keep their value:
    // {"a":1,"b":2} updated with {"b":3} gives {"a":1,"b":3}. The update works on the top level,
    // where a given key replaces the old value whole.
    ordered_json merged = loaded.toJson();
    const ordered_json changes = ZarnJson::parse(json);
    // Tested before the merge, because update on a JSON list or number would throw the library's
    // own exception instead of this message.
    if (!changes.is_object())
        throw ZarnError(QStringLiteral("--save muss ein JSON-Objekt sein."));
    merged.update(changes);
    const AccountingSettings s = AccountingSettings::fromJson(merged);
    // Filled by position, so the order must match the fields of AccountingSettingsChanges; two
    // swapped values of the same type would still compile. Unchanged settings are handed over too,
    // with their loaded value.
    return {s.format,         s.debtorAccount, s.revenueAccount, s.taxCodeOut,  s.creditorAccount,
            s.expenseAccount, s.taxCodeIn,     s.datevAdvisor,   s.datevClient, s.datevAccountLength};
}

// Prepares the stored document first, then loads it through the session and, with --save, saves
// through the session as the panel does. The answer puts the session's view beside the text really
// stored, so the two can be compared.
ordered_json settings(const ZarnToolArgs& args)
{
    // Kept in a named variable so that what fixedClock returns lives until the command ends; as a
    // temporary it would be gone after this statement.
    const auto clock = fixedClock(args);
    ZarnDatabase& database = ZarnDatabase::instance();
    // --store goes through fromJson and the repository, so it stores what the program would write.
    // --raw puts its text into the setting unparsed, which allows documents the program would not
    // produce. Both have to be written before the session loads.
    if (const std::optional<QString> json = args.option(QStringLiteral("store")))
        repository().saveSettings(AccountingSettings::fromJson(ZarnJson::parse(*json)));
    if (const std::optional<QString> text = args.option(QStringLiteral("raw")))
        database.writeAppSetting(settingName, *text);
    AccountingPanelSession session(repository());
    QString failure;
    // Connected before load(), so a failure of the first step is noticed as well. A later message
    // replaces an earlier one.
    QObject::connect(&session, &AccountingPanelSession::failed, [&](const QString& message) { failure = message; });
    session.load();
    settle();
    if (const std::optional<QString> changes = args.option(QStringLiteral("save"))) {
        const AccountingSettings loaded = session.settings().value_or(AccountingSettings());
        // Saves a changed copy and leaves the loaded settings as they are. The settle afterwards
        // is needed because the save and the refresh following it are queued, and the values below
        // would otherwise be read too early.
        session.save(loaded.copyWith(changesOf(loaded, *changes)));
        settle();
    }
    if (!failure.isEmpty())
        throw ZarnError(failure);
    // Read past the session and without parsing, so the output shows the exact text. It becomes
    // null when the setting does not exist.
    const std::optional<QString> stored = database.readAppSetting(settingName);
    return {{"settings", session.settings().value_or(AccountingSettings()).toJson()},
            {"stored", stored ? ordered_json(str(*stored)) : ordered_json()},
            {"from", str(session.from().toIso8601())},
            {"to", str(session.to().toIso8601())},
            {"lines", linesJson(session.lines())}};
}

// An absent date is no error here; the caller decides whether it is needed. The index counts from
// 0 and the messages from 1, so index 0 with key "date" and text "x" reads: Buchung 1: „date“ ist
// kein Datum: „x“.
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
            // The date is the one field a booking must have. The due date may be missing, and the
            // other fields are read with an empty text, 0 or false as the fallback.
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
            b.creditNote = ZarnJson::readBool(o, "creditNote", false, Mode::record);
            bookings.append(std::move(b));
        } catch (const ZarnError&) {
            // This handler stands before the general one so that a message that already names the
            // booking, such as the missing date, is not wrapped a second time.
            throw;
        } catch (const std::exception& e) {
            // Exceptions of other kinds, for instance from the JSON library, get the number of the
            // booking here, since their own text does not tell which entry of the list was meant.
            throw ZarnError(
                QStringLiteral("Buchung %1 ist nicht lesbar: %2").arg(k + 1).arg(QString::fromUtf8(e.what())));
        }
    }
    return bookings;
}

// Builds the files from a given booking list instead of collecting invoices, and marks nothing as
// exported; that is left to the mark command.
ordered_json exportFile(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    if (args.positional().size() != 2)
        throw ZarnError(QStringLiteral("Es fehlen <buchungen.json> und <ordner>."));
    // Three layers, the later one winning: the stored settings, --settings replacing them as a
    // whole, and --format changing the format alone. None of this is saved.
    AccountingSettings settings = repository().loadSettings();
    if (const std::optional<QString> json = args.option(QStringLiteral("settings")))
        settings = AccountingSettings::fromJson(ZarnJson::parse(*json));
    if (const std::optional<QString> format = args.option(QStringLiteral("format"))) {
        const AccountingFormat chosen = AccountingFormatInfo::parse(*format);
        // The word is accepted only if the name of the parsed format gives back exactly the same
        // word. A spelling that parse maps to some format but that is not its name is refused
        // instead of quietly exporting in that format.
        if (AccountingFormatInfo::name(chosen) != *format)
            throw ZarnError(QStringLiteral("Unbekanntes Format „%1“: csv, datev, bmd, banana, abacus.").arg(*format));
        settings = settings.copyWith({.format = chosen});
    }
    // The bookings are read and the file contents built in memory before the folder is created, so
    // an unreadable list leaves nothing on disk.
    const QList<AccountingFile> files = AccountingExport::buildFiles(bookingsOf(args.positional().first()), settings);
    const QString folder = args.positional().last();
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(folder));
    ordered_json written = ordered_json::array();
    for (const AccountingFile& file : files) {
        const QString path = QDir(folder).filePath(file.fileName);
        QString error;
        // Atomic for one file, not for the set: when the second of two files fails, the first is
        // already in the folder.
        if (!ZarnPlatform::writeFileAtomically(path, file.bytes, &error))
            throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
        ordered_json rows = ordered_json::array();
        // The rows are indexes into the booking list counted from 0. Adding 1 makes them agree
        // with the numbers in the error messages of bookingsOf: row 0 is reported as booking 1.
        for (const int row : file.rows)
            rows.push_back(row + 1);
        written.push_back(
            {{"file", str(path)}, {"count", file.count}, {"size", file.bytes.size()}, {"bookings", rows}});
    }
    return {{"files", written}};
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
        // Splits at the first colon: in "fee_invoice:7" it sits at index 11, the type is the text
        // before it and the ID "7" starts at 12. Without a colon the index is -1, and with nothing
        // before it 0; the test below refuses both.
        const qsizetype colon = word.indexOf(u':');
        const QString type = word.left(colon);
        if (colon <= 0 || (type != AccountingSource::feeInvoice && type != AccountingSource::avaInvoice &&
                           type != AccountingSource::avaCreditNote))
            throw ZarnError(
                QStringLiteral("„%1“ ist nicht fee_invoice:ID, ava_invoice:ID oder ava_credit_note:ID.").arg(word));
        invoices.append({word.mid(colon + 1), type});
        if (type == AccountingSource::feeInvoice)
            feeIds.append(word.mid(colon + 1));
    }
    // Reached only after all words have been checked, so one wrong word means that nothing is
    // marked. The log receives all invoices, the fee repository just the IDs of the fee invoices,
    // which may be an empty list.
    repository().markExported(invoices, fileName);
    FeeRepository(ZarnDatabase::instance()).markExported(feeIds);
    return {{"marked", invoices.size()}, {"file", str(fileName)}};
}

ordered_json log()
{
    ordered_json rows = ordered_json::array();
    // Reads the table directly instead of through the repository, so the output shows the rows as
    // stored. The fixed order makes two runs comparable, and the column numbers below follow the
    // order of the SELECT.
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

// Settles the panel: the session's steps and the rebuilds they cause.
void settlePanel()
{
    // The session's work and ZarnTask have separate idle waits, and either can start work for the
    // other, so they take turns. Four rounds with three in settle() make twelve waits for
    // ZarnAsync and four for ZarnTask.
    for (int round = 0; round < 4; ++round) {
        settle();
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
}

QString labelText(const QWidget& panel, const QString& name)
{
    const auto* label = panel.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// One --set key=text: "format" chooses the drop-down entry, any other key types into acc.<key>.
void setField(AccountingPanel& panel, const QString& given)
{
    const qsizetype equals = given.indexOf(u'=');
    // Refuses a word without "=" (index -1) and one with an empty field name (index 0). The first
    // "=" separates, so "a=b=c" sets field a to "b=c".
    if (equals <= 0)
        throw ZarnError(QStringLiteral("--set erwartet Feld=Text, nicht „%1“.").arg(given));
    const QString key = given.left(equals).trimmed();
    const QString text = given.mid(equals + 1);
    if (key == u"format") {
        auto* format = panel.findChild<QComboBox*>(QStringLiteral("acc.format"));
        // Looks for the data behind the entries, such as "csv", not for their visible text. A
        // missing drop-down and an unknown format both give -1, so format is not null after the
        // test.
        const int index = format ? format->findData(text.trimmed()) : -1;
        if (index < 0)
            throw ZarnError(QStringLiteral("Unbekanntes Format „%1“: csv, datev, bmd, banana, abacus.").arg(text));
        format->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand to reach what the panel does on a real choice. The same holds for
        // textEdited after setText below.
        emit format->activated(index);
    } else {
        auto* line = panel.findChild<QLineEdit*>(QStringLiteral("acc.") + key);
        // A field the panel currently hides is refused, as a user could not type into it. If a
        // field appears only with a certain format, its --set has to come after the one for the
        // format.
        if (!line || !line->isVisibleTo(&panel))
            throw ZarnError(QStringLiteral("Das Feld „%1“ zeigt das Panel nicht.").arg(key));
        line->setText(text);
        emit line->textEdited(text);
    }
    // Settled after each field, so that the next --set finds the panel as rebuilt by this one.
    settlePanel();
}

// The chip of a switch pressed when it shows the other state than wanted.
void setChip(AccountingPanel& panel, const char* name, bool on)
{
    // A click toggles, so it is made only when the state differs; calling this twice with the same
    // value changes nothing the second time. A chip that does not exist is passed over without an
    // error.
    auto* chip = panel.findChild<QPushButton*>(QString::fromLatin1(name));
    if (chip && chip->isChecked() != on)
        chip->click();
    settlePanel();
}

// accounting panel: the tab "Buchhaltung" driven as a user would and read back.
ordered_json panel(const ZarnToolArgs& args)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ZarnError(QStringLiteral("Das Panel braucht eine Anwendung mit Fenstern."));
    const auto clock = fixedClock(args);
    probeApplyThemeOption(args);
    ordered_json snacks = ordered_json::array();
    QString file;
    int reloads = 0;
    // The two callbacks stand in for the shell: one counts the requested reloads, the other
    // collects the messages. The file name is cut out of the success message, so "3 Buchungen
    // exportiert: a.csv" gives "a.csv". If the panel's wording changes, the marker has to follow,
    // or file stays null.
    AccountingPanel panel([&reloads] { ++reloads; },
                          [&](const QString& text, bool error) {
                              snacks.push_back({{"text", str(text)}, {"error", error}});
                              const QString written = QStringLiteral(" Buchungen exportiert: ");
                              if (!error && text.contains(written))
                                  file = text.mid(text.indexOf(written) + written.size());
                          });
    panel.resize(1000, 860);
    panel.show();
    settlePanel();
    if (!panel.session().settings())
        throw ZarnError(QStringLiteral("Die Einstellungen wurden nicht geladen."));
    // With just one of the two dates given, the other end keeps the value the session already has.
    if (args.option(QStringLiteral("from")) || args.option(QStringLiteral("to"))) {
        const ZarnDateTime from =
            args.option(QStringLiteral("from")) ? dateOption(args, QStringLiteral("from")) : panel.session().from();
        const ZarnDateTime to =
            args.option(QStringLiteral("to")) ? dateOption(args, QStringLiteral("to")) : panel.session().to();
        panel.session().setPeriod(from, to);
        settlePanel();
    }
    setChip(panel, "acc.outgoing", !args.flag(QStringLiteral("no-outgoing")));
    setChip(panel, "acc.incoming", !args.flag(QStringLiteral("no-incoming")));
    setChip(panel, "acc.onlyNew", !args.flag(QStringLiteral("all")));
    // Applied in the order of the command line, after the period and the chips, so the fields are
    // set on the panel in its final selection.
    for (const QString& given : args.options(QStringLiteral("set")))
        setField(panel, given);
    if (args.flag(QStringLiteral("export"))) {
        bool done = false;
        // Connected before the click, so that even an export that finishes at once is noticed.
        QObject::connect(&panel, &AccountingPanel::exported, [&done] { done = true; });
        auto* button = panel.findChild<QPushButton*>(QStringLiteral("acc.export"));
        if (!button || !button->isEnabled())
            throw ZarnError(QStringLiteral("Der Export ist ohne Buchungen gesperrt."));
        button->click();
        // The export runs in the background, so the loop keeps waiting and processing events until
        // the signal arrives. The limit of 200 rounds turns an export that never reports back into
        // an error instead of a hanging command.
        for (int round = 0; round < 200 && !done; ++round)
            settlePanel();
        if (!done)
            throw ZarnError(QStringLiteral("Der Export endete nicht."));
        // The signal marks the end of the export, not of the updates that follow it; these are
        // taken in before the panel is read.
        settlePanel();
    }
    ordered_json lines = ordered_json::array();
    // The labels are numbered from acc.line.0 without gaps, so the first missing number ends the
    // list. These are the lines shown; acc.more is read separately below.
    for (int k = 0;; ++k) {
        const auto* line = panel.findChild<QLabel*>(QStringLiteral("acc.line.%1").arg(k));
        if (!line)
            break;
        lines.push_back(str(line->text()));
    }
    ordered_json fields = ordered_json::object();
    if (const auto* format = panel.findChild<QComboBox*>(QStringLiteral("acc.format")))
        fields["format"] = str(format->currentData().toString());
    // Hidden fields are left out, so the result shows what the chosen format offers. Cutting the
    // four characters of "acc." gives the same names that --set takes.
    for (const QLineEdit* line : panel.findChildren<QLineEdit*>())
        if (line->objectName().startsWith(QStringLiteral("acc.")) && line->isVisibleTo(&panel))
            fields[line->objectName().mid(4).toStdString()] = str(line->text());
    const auto* more = panel.findChild<QLabel*>(QStringLiteral("acc.more"));
    const auto* button = panel.findChild<QPushButton*>(QStringLiteral("acc.export"));
    // "stored" is read afresh from the database while the fields come from the widgets, so a
    // change that was typed but not saved shows up as a difference.
    ordered_json result = {{"summary", str(labelText(panel, QStringLiteral("acc.summary")))},
                           {"lines", lines},
                           {"more", more ? ordered_json(str(more->text())) : ordered_json()},
                           {"exportEnabled", button && button->isEnabled()},
                           {"fields", fields},
                           {"stored", repository().loadSettings().toJson()},
                           {"snacks", snacks},
                           {"reloads", reloads},
                           {"file", file.isEmpty() ? ordered_json() : ordered_json(str(file))}};
    // Taken last, so the picture shows the same state as the values above. Pending events are
    // processed first to let outstanding layout and paint work finish.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        QCoreApplication::processEvents();
        if (!panel.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        result["shot"] = str(*shot);
    }
    return result;
}

ordered_json accounting(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(accountingVerbs));
    const QString verb = arguments.first();
    // One table serves all actions: the first list holds the options with a value, the second the
    // plain switches. An option belonging to another action is therefore accepted and has no
    // effect, as in "accounting log --from 2024-01-01". A new option must be entered here before
    // an action can read it.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("save"), QStringLiteral("now"),
         QStringLiteral("store"), QStringLiteral("raw"), QStringLiteral("format"), QStringLiteral("settings"),
         QStringLiteral("file"), QStringLiteral("set"), QStringLiteral("shot"), QStringLiteral("theme")},
        {QStringLiteral("no-outgoing"), QStringLiteral("no-incoming"), QStringLiteral("all"),
         QStringLiteral("export")});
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
    if (verb == u"panel")
        return panel(args);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, accountingVerbs));
}

} // namespace

// The single entry point of this room, listed in the table of main.cpp. It registers one command,
// whose handler picks the action from the first word; the usage text is written by hand and has to
// follow the options above.
QList<ZarnToolCommand> probeAccountingCommands()
{
    return {
        {QStringLiteral("accounting"),
         QStringLiteral("accounting collect --from <D> --to <D> [--no-outgoing] [--no-incoming] [--all] | "
                        "settings [--store <JSON> | --raw <TEXT>] [--save <JSON>] [--now <T>] | "
                        "export [--format <F>] [--settings <JSON>] [--now <T>] <buchungen.json> <ordner> | "
                        "mark --file <NAME> [--now <T>] <TYP:ID>… | log | "
                        "panel [--now <T>] [--from <D>] [--to <D>] [--all] [--no-outgoing] [--no-incoming] "
                        "[--set <Feld>=<Text>]… [--export] [--shot <PNG>] [--theme light|dark]"),
         QStringLiteral("Buchhaltung: Buchungszeilen der Honorar- und Unternehmerrechnungen, Einstellungen, "
                        "Exportdateien, Exportprotokoll"),
         accounting},
    };
}
