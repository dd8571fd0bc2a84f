// Fees: agreements, hours and kilometres, progress and time invoices, the earned fee, and the
// seeded agreements of a project.
#include "probe_fee.h"
#include "probe_clock.h"
#include "probe_rows.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/fees/fee_calculator.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_task.h"
#include "support/cost_fixture.h"
#include "support/fee_fixture.h"

#include <QObject>
#include <mutex>

namespace {

using ZarnJson::str;

// This text is for people: fee() puts it into its two error messages and doesn't dispatch by it. A
// new verb therefore needs an entry here, a branch in fee() and a place in the usage text of
// probeFeeCommands().
const QString feeVerbs =
    QStringLiteral("agreements, add-time, delete-time, progress, time-invoice, invoices, cards, earned, "
                   "status, mark-sent, read, calc, save, delete, cost-base, list, editor, "
                   "offer-pdf, invoice-pdf, road, invoice-action, time-view, time-dialog, bill-preview");

// Builds a fresh repository over the shared database instance on each call, so the actions below
// share stored rows and no repository object.
FeeRepository repository()
{
    return FeeRepository(ZarnDatabase::instance());
}

// A JSON argument: the text itself, or the file of that name.
ordered_json jsonArgument(const QString& argument)
{
    // The first character after trimming decides. "{" or "[" means inline JSON, everything else is
    // a file name, so a bare "5" or "null" is looked up as a file. The file name goes on
    // untrimmed, since blanks can belong to a path.
    const QString trimmed = argument.trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'['))
        return ZarnJson::parse(trimmed);
    return ProbeRows::readFile(argument);
}

// Turns {"<phase>": number, …} into the map the calculator and the repository take. An empty
// object gives an empty progress. Ranges are not checked here: a value of 150 or -1 passes on as
// it is.
FeeProgress progressOf(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Der Leistungsstand ist kein JSON-Objekt."));
    FeeProgress progress;
    // An explicit iterator is used because it.key() is needed for the map key and the error text;
    // a range loop over the JSON would yield the values alone.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it->is_number())
            throw ZarnError(QStringLiteral("Der Leistungsstand der Phase „%1“ ist keine Zahl.")
                                .arg(QString::fromStdString(it.key())));
        // Whole numbers count as numbers too, so {"x": 50} arrives as 50.0, while "50" in quotes
        // or null has already been refused above.
        progress.insert(QString::fromStdString(it.key()), it->get<double>());
    }
    return progress;
}

// The shared output form of an agreement for the actions agreements and status. Method and status
// appear twice, as the name that the options of this tool accept and as the label for display. The
// two dates differ in form: offerDate is ISO 8601, validUntil goes through ZarnFormat::date, so
// don't compare them as text. Amounts are plain numbers.
ordered_json agreementJson(const FeeAgreement& a)
{
    return {{"id", str(a.id)},
            {"code", str(a.code)},
            {"title", str(a.title)},
            {"method", str(FeeMethodLabel::name(a.method))},
            {"methodLabel", str(FeeMethodLabel::label(a.method))},
            {"status", str(FeeAgreementStatusLabel::name(a.status))},
            {"statusLabel", str(FeeAgreementStatusLabel::label(a.status))},
            {"client", str(a.clientName)},
            {"vatPercent", a.vatPercent},
            {"currency", str(a.currency)},
            {"netAmount", a.netAmount},
            {"vat", a.vat()},
            {"paymentDays", a.paymentDays},
            {"offerDate", str(a.offerDate.toIso8601())},
            {"validUntil", a.validUntil ? ordered_json(str(ZarnFormat::date(*a.validUntil))) : ordered_json(nullptr)},
            {"parameters", a.parameters.toJson()},
            {"phases", FeePhase::listToJson(a.phases)}};
}

// Reads the invoice back from the store instead of echoing what the caller passed in. The actions
// that create or change an invoice end here, so their output shows the stored row, and an unknown
// id becomes an error rather than an empty object.
ordered_json invoiceJson(const QString& id)
{
    const std::optional<ZarnRow> row = repository().invoice(id);
    if (!row)
        throw ZarnError(QStringLiteral("Es gibt keine Honorarrechnung mit der Kennung „%1“.").arg(id));
    return ZarnTool::variantJson(QVariantMap(*row));
}

// The clock of --now for the invoice date. The id factory never goes back, so one stamp taken
// before keeps the ids of separate runs with the same --now apart.
std::unique_ptr<ZarnClock::Override> invoiceClock(const ZarnToolArgs& args)
{
    ZarnIdFactory::uniqueMicros();
    // The caller has to keep the returned pointer in a local variable until the invoice is
    // written. Dropping it would end the override at once and the invoice would be dated by the
    // normal clock.
    return fixedClock(args);
}

QString agreementOption(const ZarnToolArgs& args)
{
    return args.requireOption(QStringLiteral("agreement")).trimmed();
}

ordered_json agreements(const ZarnToolArgs& args)
{
    ordered_json list = ordered_json::array();
    for (const FeeAgreement& a : repository().agreements(args.requireOption(QStringLiteral("project"))))
        list.push_back(agreementJson(a));
    return list;
}

// Books hours and kilometres on an agreement and prints the stored entry.
ordered_json addTime(const ZarnToolArgs& args)
{
    const QString agreementId = agreementOption(args);
    // Loaded before the other options are read for two reasons: an unknown agreement is refused
    // before a row is written, and its hourly rate is the default for --rate. With a stored rate
    // of 130 and no --rate, the entry gets 130.
    const std::optional<FeeAgreement> agreement = repository().agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    const QString dateText = args.requireOption(QStringLiteral("date"));
    const std::optional<ZarnDateTime> date = ZarnFormat::parseDate(dateText);
    if (!date)
        throw ZarnError(QStringLiteral("--date ist kein Datum: „%1“").arg(dateText));
    // Hours have no default in this call, whereas kilometres fall back to 0. Note, person and
    // phase are passed as empty texts when they are not given.
    const QString id = repository().addTime(
        agreementId, date->date(), args.option(QStringLiteral("note")).value_or(QString()),
        args.option(QStringLiteral("person")).value_or(QString()),
        args.option(QStringLiteral("phase")).value_or(QString()), probeNumberOption(args, QStringLiteral("hours")),
        probeNumberOption(args, QStringLiteral("km"), 0.0),
        probeNumberOption(args, QStringLiteral("rate"), agreement->parameters.hourlyRate));
    // addTime returns just the id, so the full row is looked up among the entries of the
    // agreement. If it isn't found there, the answer shrinks to the id.
    for (const ZarnRow& row : repository().timeEntries(agreementId))
        if (row.text(QStringLiteral("id")) == id)
            return ZarnTool::variantJson(QVariantMap(row));
    return {{"id", str(id)}};
}

// Deletes the entry, then counts the rows with its id to show the effect. "present": false means
// that no such row exists now, which is also the answer for an id that never existed.
ordered_json deleteTime(const ZarnToolArgs& args)
{
    const QString id = args.positional(0, QStringLiteral("<ID>"));
    repository().deleteTime(id);
    // COUNT(*) without GROUP BY yields exactly one row, even when nothing matches, so front() has
    // a row to read.
    const qint64 left = ZarnDatabase::instance()
                            .database()
                            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM fee_time_entries WHERE id = ?"), {id})
                            .front()
                            .int64(QStringLiteral("n"));
    return {{"id", str(id)}, {"present", left > 0}};
}

ordered_json progress(const ZarnToolArgs& args)
{
    // Declared first and therefore destroyed last: the override is still in place while the
    // invoice is created and read back for the output.
    const auto clock = invoiceClock(args);
    // Without --progress an empty FeeProgress goes to the repository. With it, the value may be
    // inline JSON or a file name, and its numbers are checked before an invoice is created.
    const std::optional<QString> given = args.option(QStringLiteral("progress"));
    const FeeProgress reached = given ? progressOf(jsonArgument(*given)) : FeeProgress();
    return invoiceJson(
        repository().createProgressInvoice(agreementOption(args), args.flag(QStringLiteral("final")), reached));
}

// Several requests for the same time invoice at once, as quick clicks would send them: the
// first on the database worker, the others on the task runner.
ordered_json concurrentTimeInvoices(const QString& agreementId, int count)
{
    // Shared by the requests on their different threads; the mutex guards both lists. An id stands
    // for a created invoice, a refusal for the message of a ZarnError.
    struct Outcome {
        std::mutex mutex;
        QStringList ids;
        QStringList refusals;
    };
    auto outcome = std::make_shared<Outcome>();
    // Both captures are copies, so each queued request holds the outcome alive by itself. It
    // builds its own repository and takes the lock after createTimeInvoice has returned. Holding
    // the lock during the call would line the requests up one behind the other, and they could no
    // longer meet in the database.
    const auto request = [agreementId, outcome] {
        try {
            const QString id = FeeRepository(ZarnDatabase::instance()).createTimeInvoice(agreementId);
            const std::lock_guard lock(outcome->mutex);
            outcome->ids << id;
        } catch (const ZarnError& e) {
            const std::lock_guard lock(outcome->mutex);
            outcome->refusals << e.message();
        }
    };
    // The context object handed to ZarnAsync::run. It has to outlive the request, which it does
    // because both waits below come before the end of this function.
    QObject context;
    for (int k = 0; k < count; ++k) {
        // With a count of 3, request 0 goes to ZarnAsync and requests 1 and 2 go to ZarnTask. The
        // completion callbacks are empty, since the results are collected in outcome.
        if (k == 0)
            ZarnAsync::run(
                &context, request, [] {}, [](std::exception_ptr) {});
        else
            ZarnTask::run(nullptr, request, [] {});
    }
    // Both queues must be idle before the lists are read. From here on they are read without the
    // lock, which holds just because no request is still running.
    ZarnAsync::waitForIdle();
    ZarnTask::waitForIdle();
    ordered_json invoices = ordered_json::array();
    // The ids stand in the order in which the requests finished, not in the order they were
    // started, so a test must not rely on their positions.
    for (const QString& id : outcome->ids)
        invoices.push_back(invoiceJson(id));
    ordered_json refusals = ordered_json::array();
    for (const QString& refusal : outcome->refusals)
        refusals.push_back(str(refusal));
    return {{"invoices", invoices}, {"refusals", refusals}};
}

// Without --concurrent, or with 1, a single invoice is created and a refusal leaves as an ordinary
// error. From 2 on, refusals are part of the result and the output has the form {"invoices",
// "refusals"}.
ordered_json timeInvoice(const ZarnToolArgs& args)
{
    const auto clock = invoiceClock(args);
    const int concurrent = args.intOption(QStringLiteral("concurrent")).value_or(1);
    if (concurrent < 1)
        throw ZarnError(QStringLiteral("--concurrent muss mindestens 1 sein."));
    if (concurrent > 1)
        return concurrentTimeInvoices(agreementOption(args), concurrent);
    return invoiceJson(repository().createTimeInvoice(agreementOption(args)));
}

// Calculates from the two JSON arguments without reading an agreement. Both may be inline JSON or
// file names. Of the parameters, discount and expenses are set here, 0 when not given; the rest
// keep the defaults of FeeParameters.
ordered_json earned(const ZarnToolArgs& args)
{
    FeeParameters parameters;
    parameters.discountPercent = probeNumberOption(args, QStringLiteral("discount"), 0.0);
    parameters.expensesPercent = probeNumberOption(args, QStringLiteral("expenses"), 0.0);
    const QList<FeePhase> phases =
        FeePhase::listFromJson(jsonArgument(args.positional(0, QStringLiteral("<phases.json>"))));
    const FeeProgress reached = progressOf(jsonArgument(args.positional(1, QStringLiteral("<progress.json>"))));
    return {{"earned", FeeCalculator::earned(phases, reached, parameters).toDouble()}};
}

ordered_json status(const ZarnToolArgs& args)
{
    const QString agreementId = agreementOption(args);
    const QString name = args.requireOption(QStringLiteral("status"));
    // parse() returns a status for whatever text it gets, so an unknown word can't be told from
    // its result alone. Turning the status back into its name and comparing does that: a text that
    // doesn't come back unchanged is refused, which covers typing errors and stray blanks, before
    // anything is written.
    const FeeAgreementStatus status = FeeAgreementStatusLabel::parse(name);
    if (FeeAgreementStatusLabel::name(status) != name)
        throw ZarnError(
            QStringLiteral("Unbekannter Status „%1“: draft, offered, accepted, declined oder closed.").arg(name));
    repository().setStatus(agreementId, status);
    // Read again after the change, so that the output shows the stored status and not the
    // requested one.
    const std::optional<FeeAgreement> agreement = repository().agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    ordered_json result = agreementJson(*agreement);
    // The time of acceptance is fetched straight from the column because agreementJson doesn't
    // contain it. The agreement was just read under the same id, so the result has a first row.
    const ZarnRows stamps = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT accepted_at FROM fee_agreements WHERE id = ?"), {agreementId});
    result["acceptedAt"] = ZarnTool::variantJson(stamps.front().value(QStringLiteral("accepted_at")));
    return result;
}

ordered_json markSent(const ZarnToolArgs& args)
{
    const QString id = args.positional(0, QStringLiteral("<ID>"));
    repository().markSent(id);
    return invoiceJson(id);
}

// The stored forms as the records read them: a phase, the parameters, a method name.
ordered_json read(const ZarnToolArgs& args)
{
    // Each branch reads a text into its type and writes it out again, so the output shows what
    // survives the round trip and which values are filled in. The JSON must be given inline:
    // unlike the other actions, this one doesn't look for a file.
    const QString what = args.positional(0, QStringLiteral("phase|parameters|method"));
    const QString text = args.positional(1, QStringLiteral("<JSON oder Name>"));
    if (what == u"phase")
        return FeePhase::fromJson(ZarnJson::parse(text)).toJson();
    if (what == u"parameters")
        return FeeParameters::fromJson(ZarnJson::parse(text)).toJson();
    // No comparison of names here, unlike in methodOption. An unknown name prints the method that
    // parse() falls back to, which makes that fallback visible.
    if (what == u"method")
        return {{"method", str(FeeMethodLabel::name(FeeMethodLabel::parse(text)))}};
    throw ZarnError(QStringLiteral("Unbekannte Art „%1“: phase, parameters oder method.").arg(what));
}

// Same round trip as for the status: a name counts as known if parsing it and naming the result
// gives the same text. Without this check a mistyped method would be calculated under whichever
// method parse() returns.
FeeMethod methodOption(const ZarnToolArgs& args)
{
    const QString name = args.requireOption(QStringLiteral("method")).trimmed();
    const FeeMethod method = FeeMethodLabel::parse(name);
    if (FeeMethodLabel::name(method) != name)
        throw ZarnError(QStringLiteral("Unbekannte Methode „%1“: costSia, costPercent, time oder lump.").arg(name));
    return method;
}

// Every --param k=v over the defaults, read as the stored JSON would be: "p=null" clears p.
FeeParameters parametersOption(const ZarnToolArgs& args)
{
    // The defaults serve two purposes: they supply the values that aren't given, and their keys
    // are the list of permitted names. A parameter missing from toJson() can't be set with
    // --param.
    ordered_json json = FeeParameters().toJson();
    for (const QString& given : args.options(QStringLiteral("param"))) {
        // The first "=" separates name and value. A name that comes up again in a later --param
        // overwrites the earlier value.
        const qsizetype equals = given.indexOf(u'=');
        const std::string key = given.left(equals).trimmed().toStdString();
        // The test for a missing "=" is needed besides the one for the key. For "p" alone indexOf
        // gives -1, left(-1) returns the whole text, and "p" is a known key, so the second test
        // would let it through.
        if (equals < 0 || !json.contains(key))
            throw ZarnError(
                QStringLiteral("--param erwartet Name=Wert mit einem dieser Namen: costBase, z1, z2, p, n, r, i, s, u, "
                               "hourlyRate, percent, lumpSum, expensesPercent, kmRate, discountPercent („%1“).")
                    .arg(given));
        const QString value = given.mid(equals + 1).trimmed();
        if (value == u"null") {
            json[key] = nullptr;
            continue;
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("--param %1: „%2“ ist keine Zahl.").arg(QString::fromStdString(key), value));
        json[key] = number;
    }
    return FeeParameters::fromJson(json);
}

// The site-management preset, all seven SIA phases, or a JSON list.
QList<FeePhase> phasesOption(const ZarnToolArgs& args)
{
    // "site" and "all" are reserved words and are tested before anything else; without the option,
    // "site" applies. A file with one of these names has to be given with a path, such as
    // "./site".
    const QString given = args.option(QStringLiteral("phases")).value_or(QStringLiteral("site"));
    if (given == u"site")
        return FeeCalculator::siaSiteManagement();
    if (given == u"all")
        return FeeCalculator::siaPhases();
    return FeePhase::listFromJson(jsonArgument(given));
}

// Calculates without storing anything. It reads method, parameters and phases with the same
// helpers as save, so the same options give both the same input. C++ leaves the order of the three
// arguments open, so with several wrong options it isn't fixed which one is reported.
ordered_json calc(const ZarnToolArgs& args)
{
    const FeeResult result = FeeCalculator::calculate(methodOption(args), parametersOption(args), phasesOption(args));
    return {{"phases", FeePhase::listToJson(result.phases)},
            {"hours", result.hours},
            {"fee", result.fee},
            {"discount", result.discount},
            {"expenses", result.expenses},
            {"p", result.p},
            {"net", result.net()}};
}

// A day as its local midnight; without one the editor's default, now plus 30 days.
ZarnDateTime validUntilOption(const ZarnToolArgs& args)
{
    const std::optional<QString> given = args.option(QStringLiteral("valid-until"));
    if (!given)
        return ZarnClock::nowLocal().addMicros(qint64(30) * 86'400 * 1'000'000);
    const std::optional<ZarnDateTime> parsed = ZarnFormat::parseDate(*given);
    if (!parsed)
        throw ZarnError(QStringLiteral("--valid-until ist kein Datum: „%1“").arg(*given));
    const QDate day = parsed->date();
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

// Builds an agreement from the options and stores it. Input errors and the missing project are
// reported before saveAgreement is called, so they leave no row behind.
ordered_json save(const ZarnToolArgs& args)
{
    // Has to come before validUntilOption, which counts its 30 days from the clock, and has to
    // last until saveAgreement is done.
    const auto clock = fixedClock(args);
    FeeAgreement input;
    input.id = args.option(QStringLiteral("id")).value_or(QString()).trimmed();
    input.projectId = args.requireOption(QStringLiteral("project")).trimmed();
    // Checked by hand to give a message that names the project and a way to create it. The id in
    // the message is the trimmed one that the query used.
    if (ZarnDatabase::instance()
            .database()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {input.projectId})
            .toLongLong() == 0)
        throw ZarnError(QStringLiteral("Es gibt kein Projekt „%1“ (anlegen etwa mit „seed fee --project %1“).")
                            .arg(input.projectId));
    input.title = args.option(QStringLiteral("title")).value_or(QStringLiteral("Bauleitung"));
    input.clientName = args.option(QStringLiteral("client")).value_or(QString());
    input.method = methodOption(args);
    input.parameters = parametersOption(args);
    input.phases = phasesOption(args);
    // An explicit --vat wins; otherwise the rate comes from vatFor with an empty text.
    input.vatPercent = probeNumberOption(args, QStringLiteral("vat"), FeeCalculator::vatFor(QString()));
    input.paymentDays = args.intOption(QStringLiteral("days")).value_or(30);
    input.validUntil = validUntilOption(args);
    // From here on the returned id counts, not input.id, which is empty when --id wasn't given.
    // The code is never set on the input, so it is read from the stored agreement; it is null if
    // that can't be found.
    const QString id = repository().saveAgreement(input);
    const std::optional<FeeAgreement> stored = repository().agreement(id);
    return {{"id", str(id)}, {"code", stored ? ordered_json(str(stored->code)) : ordered_json(nullptr)}};
}

// Deletes an agreement and reports for three tables how many of its rows are left. Three zeros
// mean that time entries and invoices are gone along with it, or that there were none.
ordered_json deleteAgreement(const ZarnToolArgs& args)
{
    const QString id = args.positional(0, QStringLiteral("<ID>"));
    repository().deleteAgreement(id);
    ordered_json left = ordered_json::object();
    for (const char* table : {"fee_agreements", "fee_time_entries", "fee_invoices"}) {
        // The agreement's own table is searched by its id, the two dependent tables by their
        // reference to it.
        const QString column =
            QLatin1String(table) == u"fee_agreements" ? QStringLiteral("id") : QStringLiteral("agreement_id");
        left[table] =
            ZarnDatabase::instance()
                .database()
                .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2 = ?").arg(QLatin1String(table), column),
                          {id})
                .front()
                .int64(QStringLiteral("n"));
    }
    return {{"id", str(id)}, {"left", left}};
}

ordered_json costBase(const ZarnToolArgs& args)
{
    const FeeCostBase base = repository().costBaseSuggestion(args.requireOption(QStringLiteral("project")).trimmed());
    return {{"budget", base.budget}, {"calculation", base.calculation}};
}

// Gives the raw table rows under their column names, whereas the action agreements gives the
// records as the repository reads them. Comparing the two shows what reading changes. The code
// settles the order of rows with the same created_at.
ordered_json list(const ZarnToolArgs& args)
{
    return ProbeRows::rowsJson(ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT * FROM fee_agreements WHERE project_id = ? ORDER BY created_at, code"),
        {args.requireOption(QStringLiteral("project")).trimmed()}));
}

// The first argument is the verb, the rest belong to it. Errors are thrown as ZarnError for the
// caller to report.
ordered_json fee(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(feeVerbs));
    const QString verb = arguments.first();
    // The verbs from here to bill-preview get their arguments unparsed and must branch off before
    // the common parse below. Their options, for instance --set, --answer or --reason, are not in
    // its list.
    if (verb == u"editor")
        return probeFeeEditor(arguments.mid(1));
    if (verb == u"road")
        return probeFeeRoad(arguments.mid(1));
    if (verb == u"invoice-action")
        return probeFeeInvoiceAction(arguments.mid(1));
    if (verb == u"time-view")
        return probeFeeTimeView(arguments.mid(1));
    if (verb == u"time-dialog")
        return probeFeeTimeDialog(arguments.mid(1));
    if (verb == u"bill-preview")
        return probeFeeBillPreview(arguments.mid(1));
    // One list for all the remaining verbs: first the options that take a value, then the flags.
    // The parser isn't told the verb, so an option that belongs to another verb isn't noticed
    // here. An option that a verb starts to use must be added to this list.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1), {QStringLiteral("project"),  QStringLiteral("agreement"), QStringLiteral("date"),
                           QStringLiteral("person"),   QStringLiteral("phase"),     QStringLiteral("hours"),
                           QStringLiteral("km"),       QStringLiteral("rate"),      QStringLiteral("note"),
                           QStringLiteral("progress"), QStringLiteral("now"),       QStringLiteral("concurrent"),
                           QStringLiteral("discount"), QStringLiteral("expenses"),  QStringLiteral("status"),
                           QStringLiteral("method"),   QStringLiteral("param"),     QStringLiteral("phases"),
                           QStringLiteral("id"),       QStringLiteral("title"),     QStringLiteral("client"),
                           QStringLiteral("vat"),      QStringLiteral("days"),      QStringLiteral("valid-until"),
                           QStringLiteral("texts"),    QStringLiteral("invoice"),   QStringLiteral("shot"),
                           QStringLiteral("theme")},
        {QStringLiteral("final"), QStringLiteral("no-qr"), QStringLiteral("templates")});
    if (verb == u"agreements")
        return agreements(args);
    if (verb == u"offer-pdf")
        return probeFeeOfferPdf(args);
    if (verb == u"invoice-pdf")
        return probeFeeInvoicePdf(args);
    if (verb == u"add-time")
        return addTime(args);
    if (verb == u"delete-time")
        return deleteTime(args);
    if (verb == u"progress")
        return progress(args);
    if (verb == u"time-invoice")
        return timeInvoice(args);
    if (verb == u"invoices")
        return probeFeeInvoices(args);
    if (verb == u"cards")
        return probeFeeCards(args);
    if (verb == u"earned")
        return earned(args);
    if (verb == u"status")
        return status(args);
    if (verb == u"mark-sent")
        return markSent(args);
    if (verb == u"read")
        return read(args);
    if (verb == u"calc")
        return calc(args);
    if (verb == u"save")
        return save(args);
    if (verb == u"delete")
        return deleteAgreement(args);
    if (verb == u"cost-base")
        return costBase(args);
    if (verb == u"list")
        return list(args);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, feeVerbs));
}

} // namespace

// Seeds the fixture agreements of a project and returns id and code under the keys sia, time, lump
// and plain. probeSeedFees takes its agreement from ["sia"]["id"], so that key has to stay.
ordered_json probeSeedFee(const QString& projectId)
{
    const FeeFixture::Ids ids = FeeFixture::seed(ZarnDatabase::instance(), projectId);
    ordered_json result = {{"projectId", str(projectId)}};
    for (const auto& [key, id] : {std::pair{"sia", ids.sia}, std::pair{"time", ids.time}, std::pair{"lump", ids.lump},
                                  std::pair{"plain", ids.plain}}) {
        const std::optional<FeeAgreement> agreement = repository().agreement(id);
        // The fixture hands back ids, so the code is read from the store. An agreement that can't
        // be read gives an empty code and no error.
        result[key] = {{"id", str(id)}, {"code", str(agreement ? agreement->code : QString())}};
    }
    return result;
}

namespace {

// A fee invoice of the agreement, numbered by the store, dated `date` and set to `status`.
QString seededInvoice(ZarnExecutor& tx, const FeeAgreement& agreement, const ZarnDateTime& date, const ZarnDecimal& net,
                      const QString& status)
{
    const QString invoiceId =
        FeeRepository::insertInvoice(tx, agreement, date, FeeInvoiceKind::akonto, {}, net, net, ZarnDecimal());
    // The status is written straight into the column, without the repository's own steps for a
    // change of status. Nothing else follows from it: whoever wants a payment date or a different
    // due date on a seeded invoice must set it too, as probeSeedFees does.
    tx.update(QStringLiteral("fee_invoices"), {{QStringLiteral("status"), status}}, QStringLiteral("id = ?"),
              {invoiceId});
    return invoiceId;
}

ZarnDateTime localDay(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

// The text form for the date columns, as in 2001-02-03. localDay gives the same day as a point in
// time, which insertInvoice expects.
QString isoDay(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// Incoming invoices of a contract of the project, dated today: approved, partially paid, paid and
// rejected (the last one never booked).
ordered_json seedIncoming(const QString& projectId)
{
    ZarnDatabase& database = ZarnDatabase::instance();
    return database.database().transaction([&](ZarnExecutor& tx) {
        CostFixture fixture(database, projectId);
        const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"));
        ordered_json incoming = ordered_json::array();
        // The net amount grows by 1000 per invoice, from 4000 for the approved one to 7000 for the
        // rejected one, so the four can be told apart by their amount.
        double net = 4000;
        for (const QString& status : {QStringLiteral("approved"), QStringLiteral("partially_paid"),
                                      QStringLiteral("paid"), QStringLiteral("rejected")}) {
            const QString id = fixture.reviewedInvoice(chain, status, {}, net, 8.1);
            // The fixture isn't given a date, so the invoice date is set afterwards, to the day of
            // the tool's clock.
            tx.update(QStringLiteral("ava_invoices"), {{QStringLiteral("invoice_date"), isoDay(ZarnClock::today())}},
                      QStringLiteral("id = ?"), {id});
            incoming.push_back({{"id", str(id)}, {"status", str(status)}});
            net += 1000;
        }
        return incoming;
    });
}

} // namespace

// Fills a project for the invoice list: the fixture agreements, five invoices in different states,
// two billed time entries, `extra` further sent invoices and some incoming ones. The steps build
// on one another: the invoices need the sia agreement, the time entries need the id of an invoice.
ordered_json probeSeedFees(const QString& projectId, int extra)
{
    // Tested before the first write, so a wrong number leaves the project as it was.
    if (extra < 0 || extra > 10000)
        throw ZarnError(QStringLiteral("--extra muss eine Zahl von 0 bis 10000 sein."));
    ordered_json result = probeSeedFee(projectId);
    const QString agreementId = QString::fromStdString(result["sia"]["id"].get<std::string>());
    const std::optional<FeeAgreement> agreement = repository().agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    // Taken once, so the invoice dates and due dates below refer to the same day even if midnight
    // passes during the run.
    const QDate today = ZarnClock::today();
    // The two open ones carry the gross of the list's example; their VAT is what is left over the
    // net (1,076.00 is no net plus its rounded 8.1 %).
    const QStringList ids = ZarnDatabase::instance().database().transaction([&](ZarnExecutor& tx) {
        const auto set = [&](const QString& id, const QVariantMap& values) {
            tx.update(QStringLiteral("fee_invoices"), values, QStringLiteral("id = ?"), {id});
        };
        const QString draft =
            seededInvoice(tx, *agreement, localDay(today), ZarnDecimal(1000), QStringLiteral("draft"));
        // The column is NOT NULL: an empty text is the stored form of no due date.
        set(draft, {{QStringLiteral("due_date"), QStringLiteral("")}});
        // Due yesterday, so one day late. Net and VAT add up to the gross: 995.37 + 80.63 =
        // 1,076.00.
        const QString overdue =
            seededInvoice(tx, *agreement, localDay(today.addDays(-31)), ZarnDecimal(995.37), QStringLiteral("sent"));
        set(overdue, {{QStringLiteral("due_date"), isoDay(today.addDays(-1))},
                      {QStringLiteral("vat_amount"), 80.63},
                      {QStringLiteral("gross_amount"), 1076.0}});
        // The borderline case: due today, so not yet late. 984.27 + 79.73 = 1,064.00. Invoice date
        // and due date are 30 days apart, as with the overdue one.
        const QString dueToday =
            seededInvoice(tx, *agreement, localDay(today.addDays(-30)), ZarnDecimal(984.27), QStringLiteral("sent"));
        set(dueToday, {{QStringLiteral("due_date"), isoDay(today)},
                       {QStringLiteral("vat_amount"), 79.73},
                       {QStringLiteral("gross_amount"), 1064.0}});
        const QString paid =
            seededInvoice(tx, *agreement, localDay(today.addDays(-60)), ZarnDecimal(2000), QStringLiteral("paid"));
        // Paid in full, 20 days after the invoice date. The amount is copied inside the statement,
        // because the gross was worked out during the insert and isn't known here.
        tx.execute(QStringLiteral("UPDATE fee_invoices SET paid_at = ?, paid_amount = gross_amount WHERE id = ?"),
                   {isoDay(today.addDays(-40)), paid});
        const QString cancelled =
            seededInvoice(tx, *agreement, localDay(today.addDays(-50)), ZarnDecimal(1500), QStringLiteral("cancelled"));
        set(cancelled, {{QStringLiteral("note"), QStringLiteral("Storniert: Doppelt erfasst")}});
        // The order matters: the time entries below take the invoice due today as ids[2], and the
        // output lists the invoices in this order.
        return QStringList{draft, overdue, dueToday, paid, cancelled};
    });
    // Two time entries billed by the one due today.
    for (int k = 0; k < 2; ++k) {
        // Four hours, no kilometres, a rate of 130, on the days 35 and 34 days ago. Both lie
        // before the date of the invoice they are attached to, 30 days ago.
        const QString entry = repository().addTime(agreementId, today.addDays(-35 + k), QStringLiteral("Bauleitung"),
                                                   QStringLiteral("Probe"), QString(), 4, 0, 130);
        // addTime has no argument for an invoice, so the link is written afterwards; it is what
        // marks the entry as billed.
        ZarnDatabase::instance().database().update(QStringLiteral("fee_time_entries"),
                                                   {{QStringLiteral("invoice_id"), ids[2]}}, QStringLiteral("id = ?"),
                                                   {entry});
    }
    // The further sent ones spread over this year up to today.
    const QDate first(today.year(), 1, 1);
    const qint64 span = first.daysTo(today);
    ZarnDatabase::instance().database().transaction([&](ZarnExecutor& tx) {
        for (int k = 0; k < extra; ++k) {
            // The first one falls on 1 January and the last one on today. With a span of 100 days
            // and 4 invoices the offsets are 0, 33, 66 and 100, as the division drops fractions. A
            // single invoice is dated today, which also avoids dividing by zero. On 1 January the
            // span is 0 and they share that day.
            const QDate day = first.addDays(extra > 1 ? span * k / (extra - 1) : span);
            // The net amounts 100, 101, 102 and so on differ, so a row can be recognised by its
            // amount.
            seededInvoice(tx, *agreement, localDay(day), ZarnDecimal(100 + k), QStringLiteral("sent"));
        }
    });
    ordered_json invoices = ordered_json::array();
    for (const QString& id : ids) {
        // Read back after the updates, so number, due date and gross are the stored values. The
        // further invoices appear in the result as a count, not as rows.
        const ZarnRow row = *repository().invoice(id);
        invoices.push_back({{"id", str(id)},
                            {"number", str(row.text(QStringLiteral("invoice_no")))},
                            {"status", str(row.text(QStringLiteral("status")))},
                            {"dueDate", ZarnTool::variantJson(row.value(QStringLiteral("due_date")))},
                            {"gross", row.real(QStringLiteral("gross_amount"))}});
    }
    result["invoices"] = invoices;
    result["extra"] = extra;
    result["incoming"] = seedIncoming(projectId);
    return result;
}

// Adds one invoice over the agreement's full net amount, dated now by the tool's clock, and
// returns the stored row.
ordered_json probeSeedFeeInvoice(const QString& agreementId, const QString& status)
{
    static const QStringList statuses{QStringLiteral("draft"), QStringLiteral("sent"), QStringLiteral("paid"),
                                      QStringLiteral("cancelled")};
    // Needed because seededInvoice writes the text into the column as it is; a misspelt status
    // would otherwise end up in the table.
    if (!statuses.contains(status))
        throw ZarnError(
            QStringLiteral("Unbekannter Rechnungsstatus „%1“: draft, sent, paid oder cancelled.").arg(status));
    const std::optional<FeeAgreement> agreement = repository().agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    const ZarnDecimal net(agreement->netAmount);
    const QString id = ZarnDatabase::instance().database().transaction(
        [&](ZarnExecutor& tx) { return seededInvoice(tx, *agreement, ZarnClock::nowLocal(), net, status); });
    return invoiceJson(id);
}

// Registers a single command; its verbs are told apart in fee(). The long text is the usage help
// and isn't evaluated, so a changed option has to be entered here by hand as well.
QList<ZarnToolCommand> probeFeeCommands()
{
    return {
        {QStringLiteral("fee"),
         QStringLiteral(
             "fee agreements --project <P> | add-time --agreement <A> --date <D> [--person <N>] "
             "[--phase <C>] --hours <H> [--km <K>] [--rate <R>] [--note <T>] | delete-time <ID> | "
             "progress --agreement <A> [--final] [--progress <JSON>] [--now <T>] | "
             "time-invoice --agreement <A> [--now <T>] [--concurrent <N>] | invoices --project <P> [--now "
             "<T>] [--shot <png>] [--theme light|dark] | cards --project <P> [--shot <png>] [--theme light|dark] | "
             "earned <phases.json> <progress.json> [--discount <D>] [--expenses <E>] | "
             "status --agreement <A> --status <S> | mark-sent <ID> | read phase|parameters|method <Text> | "
             "calc --method <M> [--param k=v]… [--phases site|all|<JSON>] | save --project <P> [--id <A>] "
             "[--title <T>] [--client <C>] --method <M> [--param k=v]… [--phases …] [--vat <V>] "
             "[--days <N>] [--valid-until <D>] [--now <T>] | delete <ID> | cost-base --project <P> | "
             "list --project <P> | editor --project <P> [--agreement <Nummer>] [--country <CC>] "
             "[--now <T>] [--set <Feld>=<Text>]… [--method <M>] [--preset site|all] [--tick <Phase>]… "
             "[--untick <Phase>]… [--client <Name>] [--from-controlling] [--save|--delete] [--shot <png>] "
             "[--theme light|dark] | offer-pdf --agreement <A> [--now <T>] [--texts <texts.json>] [--templates] "
             "<OUT.pdf> | invoice-pdf --invoice <I> [--no-qr] [--texts <texts.json>] <OUT.pdf> | "
             "road offer --agreement <A> --answer mail|pdf|close [--now <T>] | "
             "road invoice --invoice <I> [--answer mail|pdf|close|--no-ask] [--now <T>] | "
             "invoice-action --id <I> pdf|sent|paid|cancel [--reason <T>] [--now <T>] | "
             "time-view --project <P> [--agreement <A>] [--shot <png>] [--theme light|dark] | "
             "time-dialog --agreement <A> [--hours <H>] [--km <K>] [--rate <R>] [--person <N>] "
             "[--phase <C>] [--date <D>] [--note <T>] [--shot <png>] | "
             "bill-preview --agreement <A> [--progress <JSON>] [--final] [--shot <png>]"),
         QStringLiteral("Honorare: Berechnung, Vereinbarungen speichern und löschen, Stunden und Kilometer, Akonto-, "
                        "Schluss- und Aufwandsrechnungen"),
         fee},
    };
}
