/*
 * Stores fee agreements, their time entries and the invoices drawn from them, and turns agreed or
 * recorded work into numbered invoice rows. Saving an agreement recalculates its phases and net;
 * an invoice later reads that stored agreement, takes its net either from the progress less what
 * earlier invoices billed or from the open time entries, and insertInvoice adds VAT, number and
 * dates. The kind and status of the invoice rows decide what counts as billed before, and an
 * entry's invoice_id marks it as billed. The tables of upgradeSchema must exist before the other
 * repository methods run.
 */
#include "core/fees/fee_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/fees/fee_names.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <algorithm>
#include <array>

namespace {

// Ties a status to its stored name, its display label and its color. The name is what the database
// holds, so renaming one leaves existing rows without a match; the label can change freely.
struct StatusName {
    FeeAgreementStatus value;
    const char* name;
    const char* label;
    QRgb color;
};

// The names are plain ASCII and are read as Latin-1, the labels as UTF-8. The colors are
// 0xAARRGGBB, here all with full opacity.
constexpr std::array<StatusName, 5> statuses{{
    {FeeAgreementStatus::draft, "draft", "Entwurf", 0xFFD9781E},
    {FeeAgreementStatus::offered, "offered", "Angeboten", 0xFF1769AA},
    {FeeAgreementStatus::accepted, "accepted", "Beauftragt", 0xFF2D8A57},
    {FeeAgreementStatus::declined, "declined", "Abgelehnt", 0xFFC0392B},
    {FeeAgreementStatus::closed, "closed", "Abgeschlossen", 0xFF6B7785},
}};

// The same pairing for invoice kinds. The name "time" also stands as a literal in the SQL of
// previousNet and has to stay equal to it.
struct KindName {
    FeeInvoiceKind value;
    const char* name;
    const char* label;
};

constexpr std::array<KindName, 3> kinds{{
    {FeeInvoiceKind::akonto, "akonto", "Akontorechnung"},
    {FeeInvoiceKind::time, "time", "Rechnung nach Aufwand"},
    {FeeInvoiceKind::finalInvoice, "finalInvoice", "Schlussrechnung"},
}};

// A stored name as text; a value of another kind matches no name.
QString nameOf(const QVariant& value)
{
    // The type is tested first because toString would also turn a number into text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Builds the error without throwing it, so the call sites read as a throw and the compiler sees
// that the path ends there.
ZarnError wrongKind(const QString& column)
{
    return ZarnError(QStringLiteral("Ein Honorar enthält in „%1“ einen Wert der falschen Art.").arg(column));
}

// A column absent from the row gives an invalid QVariant, an SQL NULL a null one; the readers
// below treat both as no value.
bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// The fallback stands in for a missing value only. An empty stored text is returned as it is, and
// a number or blob throws instead of being converted.
QString textColumn(const ZarnRow& row, const QString& column, const QString& fallback = {})
{
    const QVariant value = row.value(column);
    if (isNull(value))
        return fallback;
    if (value.typeId() != QMetaType::QString)
        throw wrongKind(column);
    return value.toString();
}

// For columns an agreement cannot do without. Only a missing value is refused here; an empty text
// passes.
QString requiredText(const ZarnRow& row, const QString& column)
{
    if (isNull(row.value(column)))
        throw wrongKind(column);
    return textColumn(row, column);
}

// Takes the numeric types that isSqlNumber accepts. A number stored as text throws, so a damaged
// amount does not quietly become 0.
double numberColumn(const ZarnRow& row, const QString& column, double fallback)
{
    const QVariant value = row.value(column);
    if (isNull(value))
        return fallback;
    if (!isSqlNumber(value))
        throw wrongKind(column);
    return value.toDouble();
}

// whenNull is JSON source text, "{}" or "[]" at the callers, and takes the same way through the
// parser as stored text. It replaces NULL only: text that does not parse throws and is not swapped
// for the default.
ordered_json jsonColumn(const ZarnRow& row, const QString& column, const char* whenNull)
{
    const QString text = textColumn(row, column, QString::fromLatin1(whenNull));
    const std::optional<ordered_json> json = ZarnJson::tryParse(text.toUtf8());
    if (!json)
        throw ZarnError(QStringLiteral("Ein Honorar enthält in „%1“ kein gültiges JSON.").arg(column));
    return *json;
}

// A text that does not parse as a time gives nullopt, not an error, so the caller chooses the
// substitute; a column of the wrong type still throws in textColumn.
std::optional<ZarnDateTime> localTime(const ZarnRow& row, const QString& column)
{
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(textColumn(row, column));
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

// The first ten characters of ISO 8601 are the date: 2025-03-15T09:30:00 gives 2025-03-15. The
// time must already be local, or an invoice made shortly after midnight could carry the day
// before.
QString dayOf(const ZarnDateTime& local)
{
    return local.toIso8601().left(10);
}

QString now()
{
    return ZarnClock::nowUtcIso();
}

// Writes one member per phase code with its percentage, such as {"31": 60.0}. An empty progress,
// as time invoices pass it, gives {} and not null.
ordered_json progressJson(const FeeProgress& progress)
{
    ordered_json json = ordered_json::object();
    for (auto it = progress.cbegin(); it != progress.cend(); ++it)
        json[it.key().toStdString()] = it.value();
    return json;
}

// The number after "HA-", or 0 for a code of another form.
qint64 agreementNumber(const QString& code)
{
    // Reads HA-07 as 7, while HA-7b gives 0. A 0 never raises the maximum in nextAgreementCode, so
    // codes of another form do no harm there.
    if (!code.startsWith(u"HA-"))
        return 0;
    bool ok = false;
    const QStringView digits = QStringView(code).mid(3);
    const qint64 number = digits.toLongLong(&ok);
    // toLongLong also accepts a sign, so HA-+5 would pass as 5 without this test. The test alone
    // would not do either: it holds for an empty rest, where ok is false.
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    return ok && allDigits ? number : 0;
}

// "HA-" and one more than the larger of the project's agreement count and its highest number,
// at least two digits. The count alone would give a second HA-02 once HA-01 is deleted.
QString nextAgreementCode(ZarnExecutor& tx, const QString& projectId)
{
    // With HA-01 deleted and HA-02 left, count is 1 and highest is 2, so the next code is HA-03.
    // With two codes of another form, highest is 0 and the count leads to HA-03 as well. Call it
    // in the transaction that inserts the agreement, so that no other writer takes the same code
    // in between.
    qint64 count = 0;
    qint64 highest = 0;
    tx.forEach(QStringLiteral("SELECT code FROM fee_agreements WHERE project_id = ?"), {projectId},
               [&](const ZarnRowView& row) {
                   // Counts codes of another form too, which agreementNumber reports as 0.
                   ++count;
                   highest = std::max(highest, agreementNumber(QString::fromUtf8(row.utf8(0))));
               });
    return QStringLiteral("HA-") + QString::number(std::max(count, highest) + 1).rightJustified(2, u'0');
}

// The %1 takes further agreement columns, each with a leading comma, or an empty text; arg must be
// called before the SQL is used. The inner join needs the agreement to exist, while the left join
// keeps an invoice without a project row and leaves the number and name of the project NULL.
const QString invoiceSelect =
    QStringLiteral("SELECT i.*, a.code AS agreement_code, a.title AS agreement_title, a.client_name AS client_name%1, "
                   "p.number AS project_number, p.name AS project_name FROM fee_invoices i "
                   "JOIN fee_agreements a ON a.id = i.agreement_id LEFT JOIN projects p ON p.id = i.project_id");

} // namespace

QString FeeAgreementStatusLabel::name(FeeAgreementStatus status)
{
    return QString::fromLatin1(feeEntryOf(statuses, status).name);
}

QString FeeAgreementStatusLabel::label(FeeAgreementStatus status)
{
    return QString::fromUtf8(feeEntryOf(statuses, status).label);
}

QColor FeeAgreementStatusLabel::color(FeeAgreementStatus status)
{
    return QColor::fromRgba(feeEntryOf(statuses, status).color);
}

// The qualified form, such as FeeAgreementStatus.draft. It differs from the stored name, and parse
// does not know it.
QString FeeAgreementStatusLabel::text(FeeAgreementStatus status)
{
    return QStringLiteral("FeeAgreementStatus.") + name(status);
}

// Draft is the fallback for an unknown name or a value that is not text, so such a row still
// loads.
FeeAgreementStatus FeeAgreementStatusLabel::parse(const QVariant& value)
{
    return feeValueNamed(statuses, nameOf(value), FeeAgreementStatus::draft);
}

QString FeeInvoiceKindLabel::name(FeeInvoiceKind kind)
{
    return QString::fromLatin1(feeEntryOf(kinds, kind).name);
}

QString FeeInvoiceKindLabel::label(FeeInvoiceKind kind)
{
    return QString::fromUtf8(feeEntryOf(kinds, kind).label);
}

QString FeeInvoiceKindLabel::text(FeeInvoiceKind kind)
{
    return QStringLiteral("FeeInvoiceKind.") + name(kind);
}

// Falls back to akonto as the status parser falls back to draft; the stored row itself stays
// unchanged.
FeeInvoiceKind FeeInvoiceKindLabel::parse(const QVariant& value)
{
    return feeValueNamed(kinds, nameOf(value), FeeInvoiceKind::akonto);
}

// Only id and project_id are mandatory; other columns get a default when NULL. A wrong type or
// broken JSON throws, which also ends the loading of a whole list in agreements.
FeeAgreement FeeAgreement::fromRow(const ZarnRow& row)
{
    FeeAgreement agreement;
    agreement.id = requiredText(row, QStringLiteral("id"));
    agreement.projectId = requiredText(row, QStringLiteral("project_id"));
    agreement.code = textColumn(row, QStringLiteral("code"));
    agreement.title = textColumn(row, QStringLiteral("title"));
    agreement.clientName = textColumn(row, QStringLiteral("client_name"));
    agreement.clientStreet = textColumn(row, QStringLiteral("client_street"));
    agreement.clientZipCity = textColumn(row, QStringLiteral("client_zip_city"));
    agreement.clientCountry = textColumn(row, QStringLiteral("client_country"));
    agreement.clientEmail = textColumn(row, QStringLiteral("client_email"));
    // Read through textColumn, so a method that is not text throws, whereas the status below goes
    // to its parser as a raw value and falls back to draft.
    agreement.method = FeeMethodLabel::parse(textColumn(row, QStringLiteral("method")));
    agreement.parameters = FeeParameters::fromJson(jsonColumn(row, QStringLiteral("parameters_json"), "{}"));
    agreement.phases = FeePhase::listFromJson(jsonColumn(row, QStringLiteral("phases_json"), "[]"));
    agreement.status = FeeAgreementStatusLabel::parse(row.value(QStringLiteral("status")));
    agreement.vatPercent = numberColumn(row, QStringLiteral("vat_percent"), 0);
    agreement.currency = textColumn(row, QStringLiteral("currency"), QStringLiteral("CHF"));
    agreement.netAmount = numberColumn(row, QStringLiteral("net_amount"), 0);
    // A date that cannot be read becomes the current time, because offerDate is not optional.
    // validUntil is, and stays empty.
    agreement.offerDate = localTime(row, QStringLiteral("offer_date")).value_or(ZarnClock::nowLocal());
    agreement.validUntil = localTime(row, QStringLiteral("valid_until"));
    agreement.paymentDays = int(numberColumn(row, QStringLiteral("payment_days"), 30));
    return agreement;
}

// Calculated in decimals from the stored net and rate: 12500 at 8 percent gives 1000.
// insertInvoice uses the same formula on the invoice's own net, so the two agree for equal
// amounts.
double FeeAgreement::vat() const
{
    return feeCents(ZarnDecimal(netAmount) * ZarnDecimal(vatPercent) / ZarnDecimal::fromInt(100)).toDouble();
}

// Keeps the shared database object; the methods ask it for the connection when they need one.
FeeRepository::FeeRepository() : m_database(ZarnDatabase::instance()) {}

// Can run again on an existing database, since each statement creates only what is absent. For the
// same reason a column added to one of these texts does not reach a table that already exists;
// that needs a statement of its own.
void FeeRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_agreements (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        client_name TEXT NOT NULL DEFAULT '',
        client_street TEXT NOT NULL DEFAULT '',
        client_zip_city TEXT NOT NULL DEFAULT '',
        client_country TEXT NOT NULL DEFAULT '',
        client_email TEXT NOT NULL DEFAULT '',
        method TEXT NOT NULL DEFAULT 'time',
        parameters_json TEXT NOT NULL DEFAULT '{}',
        phases_json TEXT NOT NULL DEFAULT '[]',
        status TEXT NOT NULL DEFAULT 'draft',
        vat_percent REAL NOT NULL DEFAULT 0,
        currency TEXT NOT NULL DEFAULT 'CHF',
        net_amount REAL NOT NULL DEFAULT 0,
        offer_date TEXT NOT NULL,
        valid_until TEXT,
        accepted_at TEXT,
        payment_days INTEGER NOT NULL DEFAULT 30,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    // invoice_id is NULL while an entry is open. It has no foreign key, so the code keeps the
    // link: createTimeInvoice sets it and cancelInvoice clears it.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_time_entries (
        id TEXT PRIMARY KEY,
        agreement_id TEXT NOT NULL REFERENCES fee_agreements(id) ON DELETE CASCADE,
        work_date TEXT NOT NULL,
        person TEXT NOT NULL DEFAULT '',
        phase_code TEXT NOT NULL DEFAULT '',
        hours REAL NOT NULL DEFAULT 0,
        rate REAL NOT NULL DEFAULT 0,
        km REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        invoice_id TEXT,
        created_at TEXT NOT NULL))"));
    // An invoice goes with its agreement by the cascade, which is why deleteAgreement looks for
    // issued ones first. UNIQUE on invoice_no refuses a number given twice, and its index serves
    // the range search in nextInvoiceNo. The CHECK lists the four statuses the methods below write
    // or test; a new one has to be added here too.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_invoices (
        id TEXT PRIMARY KEY,
        agreement_id TEXT NOT NULL REFERENCES fee_agreements(id) ON DELETE CASCADE,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        invoice_no TEXT NOT NULL UNIQUE,
        kind TEXT NOT NULL DEFAULT 'akonto',
        invoice_date TEXT NOT NULL,
        due_date TEXT NOT NULL,
        progress_json TEXT NOT NULL DEFAULT '{}',
        earned_net REAL NOT NULL DEFAULT 0,
        previous_net REAL NOT NULL DEFAULT 0,
        net_amount REAL NOT NULL DEFAULT 0,
        vat_percent REAL NOT NULL DEFAULT 0,
        vat_amount REAL NOT NULL DEFAULT 0,
        gross_amount REAL NOT NULL DEFAULT 0,
        currency TEXT NOT NULL DEFAULT 'CHF',
        reference TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'sent', 'paid', 'cancelled')),
        paid_at TEXT,
        paid_amount REAL NOT NULL DEFAULT 0,
        pdf_path TEXT NOT NULL DEFAULT '',
        exported_at TEXT,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_fee_invoices_project ON fee_invoices(project_id, invoice_date)"));
}

QList<FeeAgreement> FeeRepository::agreements(const QString& projectId)
{
    QList<FeeAgreement> list;
    for (const ZarnRow& row :
         m_database.database().query(QStringLiteral("fee_agreements"), {.where = QStringLiteral("project_id = ?"),
                                                                       .whereArgs = {projectId},
                                                                       .orderBy = QStringLiteral("created_at DESC")}))
        list.append(FeeAgreement::fromRow(row));
    return list;
}

// An empty id creates an agreement, any other updates that row. The values hold no code, project
// or status, so an update leaves these three alone; the status changes through setStatus.
QString FeeRepository::saveAgreement(const FeeAgreement& input)
{
    // Net and phases are stored as calculated, not as passed in: input.netAmount is ignored, and
    // progress invoices later rely on the phase amounts written here.
    const FeeResult result = FeeCalculator::calculate(input.method, input.parameters, input.phases);
    ZarnConnection& db = m_database.database();
    const QString stamp = now();
    // Columns common to update and insert. The insert adds its own to this same map further down.
    QVariantMap values{
        {QStringLiteral("title"), input.title.trimmed()},
        {QStringLiteral("client_name"), input.clientName.trimmed()},
        {QStringLiteral("client_street"), input.clientStreet.trimmed()},
        {QStringLiteral("client_zip_city"), input.clientZipCity.trimmed()},
        {QStringLiteral("client_country"), input.clientCountry.trimmed()},
        {QStringLiteral("client_email"), input.clientEmail.trimmed()},
        {QStringLiteral("method"), FeeMethodLabel::name(input.method)},
        {QStringLiteral("parameters_json"), ZarnJson::writeString(input.parameters.toJson())},
        {QStringLiteral("phases_json"), ZarnJson::writeString(FeePhase::listToJson(result.phases))},
        {QStringLiteral("vat_percent"), input.vatPercent},
        {QStringLiteral("currency"), input.currency},
        {QStringLiteral("net_amount"), result.net()},
        // A reading of its own, as the offer's date.
        {QStringLiteral("offer_date"), now()},
        {QStringLiteral("valid_until"),
         input.validUntil ? QVariant(input.validUntil->toUtc().toIso8601()) : QVariant()},
        {QStringLiteral("payment_days"), input.paymentDays},
        {QStringLiteral("note"), QString()},
        {QStringLiteral("updated_at"), stamp},
    };
    if (!input.id.isEmpty()) {
        db.update(QStringLiteral("fee_agreements"), values, QStringLiteral("id = ?"), {input.id});
        return input.id;
    }
    // The code is derived from the rows present, so reading them and inserting the new one belong
    // in one transaction. Otherwise two agreements created at once could get the same code.
    return db.transaction([&](ZarnExecutor& tx) {
        const QString id = QStringLiteral("fee-") + QString::number(ZarnIdFactory::uniqueMicros());
        values.insert(QStringLiteral("id"), id);
        values.insert(QStringLiteral("project_id"), input.projectId);
        values.insert(QStringLiteral("code"), nextAgreementCode(tx, input.projectId));
        values.insert(QStringLiteral("status"), FeeAgreementStatusLabel::name(FeeAgreementStatus::draft));
        values.insert(QStringLiteral("created_at"), stamp);
        tx.insert(QStringLiteral("fee_agreements"), values);
        return id;
    });
}

void FeeRepository::deleteAgreement(const QString& id)
{
    // One transaction: an invoice sent between the check and the delete would go with the cascade.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Everything but a draft counts as issued, a cancelled invoice included, so cancelling
        // does not make the agreement deletable. One hit is enough, hence the limit.
        const ZarnRows issued =
            tx.query(QStringLiteral("fee_invoices"), {.columns = {QStringLiteral("id")},
                                                      .where = QStringLiteral("agreement_id = ? AND status <> 'draft'"),
                                                      .whereArgs = {id},
                                                      .limit = 1});
        if (!issued.isEmpty())
            throw ZarnError(QStringLiteral(
                "Zu diesem Honorar gibt es bereits versendete Rechnungen – es kann nicht gelöscht werden."));
        // The cascade takes the time entries and the draft invoices along.
        tx.remove(QStringLiteral("fee_agreements"), QStringLiteral("id = ?"), {id});
    });
}

// Sums budget and cost calculation over the cost control rows of the project. COALESCE turns the
// NULL that SUM gives without rows into 0, so a project without cost control yields two zeros.
FeeCostBase FeeRepository::costBaseSuggestion(const QString& projectId)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(budget), 0) b, COALESCE(SUM(cost_calculation), 0) c "
                       "FROM project_cost_control WHERE project_id = ?"),
        {projectId});
    if (rows.isEmpty())
        return {};
    return {rows.front().real(QStringLiteral("b")), rows.front().real(QStringLiteral("c"))};
}

std::optional<FeeAgreement> FeeRepository::agreement(const QString& id)
{
    const ZarnRows rows = m_database.database().query(
        QStringLiteral("fee_agreements"), {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return FeeAgreement::fromRow(rows.front());
}

// Newest work day first; entries of the same day are ordered by creation, latest first. openOnly
// leaves out what an invoice already holds.
ZarnRows FeeRepository::timeEntries(const QString& agreementId, bool openOnly)
{
    QString where = QStringLiteral("agreement_id = ?");
    if (openOnly)
        where += QStringLiteral(" AND invoice_id IS NULL");
    return m_database.database().query(
        QStringLiteral("fee_time_entries"),
        {.where = where, .whereArgs = {agreementId}, .orderBy = QStringLiteral("work_date DESC, created_at DESC")});
}

// Both filters are optional and combine with AND; without either, the invoices of all projects
// come back.
ZarnRows FeeRepository::invoices(const std::optional<QString>& agreementId, const std::optional<QString>& projectId)
{
    // The placeholders are filled by position, so each filter and its argument must be added
    // together and in the same order.
    QStringList filters;
    QVariantList args;
    if (projectId) {
        filters << QStringLiteral("i.project_id = ?");
        args << *projectId;
    }
    if (agreementId) {
        filters << QStringLiteral("i.agreement_id = ?");
        args << *agreementId;
    }
    QString sql = invoiceSelect.arg(QString());
    if (!filters.isEmpty())
        sql += QStringLiteral(" WHERE ") + filters.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY i.invoice_date DESC, i.invoice_no DESC");
    return m_database.database().rawQuery(sql, args);
}

// Adds the client's address columns that the list query leaves out. They come from the agreement
// as it stands now; the invoice row holds no copy of them.
std::optional<ZarnRow> FeeRepository::invoice(const QString& id)
{
    const ZarnRows rows = m_database.database().rawQuery(
        invoiceSelect.arg(QStringLiteral(", a.client_street AS client_street, a.client_zip_city AS client_zip_city, "
                                         "a.client_country AS client_country, a.client_email AS client_email")) +
            QStringLiteral(" WHERE i.id = ?"),
        {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// The rate is stored with the entry, and createTimeInvoice bills that one. The kilometre rate is
// not stored here; it comes from the agreement when the invoice is made.
QString FeeRepository::addTime(const QString& agreementId, const QDate& workDate, const QString& note,
                               const QString& person, const QString& phaseCode, double hours, double km, double rate)
{
    if (hours < 0 || km < 0)
        throw ZarnError(QStringLiteral("Stunden und Kilometer dürfen nicht negativ sein."));
    const QString id = QStringLiteral("fee-time-") + QString::number(ZarnIdFactory::uniqueMicros());
    // invoice_id is left out and is therefore NULL, which makes the entry open for the next time
    // invoice.
    m_database.database().insert(QStringLiteral("fee_time_entries"),
                                 {{QStringLiteral("id"), id},
                                  {QStringLiteral("agreement_id"), agreementId},
                                  {QStringLiteral("work_date"), workDate.toString(Qt::ISODate)},
                                  {QStringLiteral("person"), person.trimmed()},
                                  {QStringLiteral("phase_code"), phaseCode},
                                  {QStringLiteral("hours"), hours},
                                  {QStringLiteral("rate"), rate},
                                  {QStringLiteral("km"), km},
                                  {QStringLiteral("note"), note.trimmed()},
                                  {QStringLiteral("created_at"), now()}});
    return id;
}

// An unknown id is no error. Check and removal share a transaction, so an entry cannot be billed
// between them and then vanish from under its invoice.
void FeeRepository::deleteTime(const QString& id)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT invoice_id FROM fee_time_entries WHERE id = ?"), {id});
        if (rows.isEmpty())
            return;
        if (!isNull(rows.front().value(QStringLiteral("invoice_id"))))
            throw ZarnError(QStringLiteral("Bereits verrechnet – nicht mehr löschbar."));
        tx.remove(QStringLiteral("fee_time_entries"), QStringLiteral("id = ?"), {id});
    });
}

// Progress is cumulative: the caller passes the level reached so far, not the increase. With 5000
// earned and 2000 on earlier invoices, the new one bills 3000. The agreement must not be billed by
// time.
QString FeeRepository::createProgressInvoice(const QString& agreementId, bool finalInvoice, const FeeProgress& progress)
{
    const std::optional<FeeAgreement> agreement = this->agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    if (agreement->method == FeeMethod::time)
        throw ZarnError(QStringLiteral("Bei Zeitaufwand wird nach erfassten Stunden abgerechnet."));
    // Read once, so the invoice date, the due date and the year in the number come from the same
    // moment.
    const ZarnDateTime date = ZarnClock::nowLocal();
    FeeProgress reached = progress;
    // A final invoice ignores the passed progress and sets each selected phase to 100 percent. The
    // codes of phases not selected stay out of the stored progress.
    if (finalInvoice) {
        reached.clear();
        for (const FeePhase& phase : agreement->phases)
            if (phase.selected)
                reached.insert(phase.code, 100.0);
    }
    bool withAmounts = false;
    for (const FeePhase& phase : agreement->phases)
        withAmounts = withAmounts || (phase.selected && phase.amount != 0);
    // Without amounts there is nothing a percentage could apply to. A final invoice is still
    // possible, since it can fall back on the agreed net below.
    if (!finalInvoice && !withAmounts)
        throw ZarnError(QStringLiteral("Für Akontorechnungen braucht das Honorar Phasen mit Beträgen."));
    // With phase amounts the calculator values the progress reached. A final invoice without them
    // takes the whole stored net as earned.
    const ZarnDecimal earned = finalInvoice && !withAmounts
                                   ? ZarnDecimal(agreement->netAmount)
                                   : FeeCalculator::earned(agreement->phases, reached, agreement->parameters);
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // Read inside the transaction: of two requests in quick succession, the second sees the
        // first invoice, gets a net of zero for the same progress and is refused.
        const ZarnDecimal previous(previousNet(tx, agreementId));
        const ZarnDecimal net = feeCents(earned - previous);
        // Only interim invoices need a positive net. A final one may be zero or negative: 10000
        // earned after 11000 billed gives -1000 in the client's favour.
        if (!finalInvoice && net <= ZarnDecimal())
            throw ZarnError(QStringLiteral("Seit der letzten Rechnung ist kein neuer Leistungsstand dazugekommen."));
        return insertInvoice(tx, *agreement, date, finalInvoice ? FeeInvoiceKind::finalInvoice : FeeInvoiceKind::akonto,
                             reached, earned, net, previous);
    });
}

// Bills all open entries of the agreement. The method is not tested, so recorded hours can be
// billed beside progress invoices; previousNet leaves time invoices out and the two do not mix.
QString FeeRepository::createTimeInvoice(const QString& agreementId)
{
    const std::optional<FeeAgreement> agreement = this->agreement(agreementId);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    const ZarnDateTime date = ZarnClock::nowLocal();
    // The open entries are read inside the transaction, so two quick requests bill them once.
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows entries =
            tx.query(QStringLiteral("fee_time_entries"),
                     {.where = QStringLiteral("agreement_id = ? AND invoice_id IS NULL"), .whereArgs = {agreementId}});
        if (entries.isEmpty())
            throw ZarnError(QStringLiteral("Es gibt keine offenen Stunden oder Kilometer."));
        const ZarnDecimal kmRate(agreement->parameters.kmRate);
        ZarnDecimal subtotal;
        // Each entry passes through feeCents before it is added, so the sum is made of the single
        // amounts. Example: 2.5 hours at 120 plus 10 km at 0.70 give 307.00.
        for (const ZarnRow& entry : entries)
            subtotal += feeCents(ZarnDecimal(entry.real(QStringLiteral("hours"))) *
                                     ZarnDecimal(entry.real(QStringLiteral("rate"))) +
                                 ZarnDecimal(entry.real(QStringLiteral("km"))) * kmRate);
        const ZarnDecimal hundred = ZarnDecimal::fromInt(100);
        const ZarnDecimal one = ZarnDecimal::fromInt(1);
        // The discount comes first and the expenses are a percentage of what remains. From 307.00,
        // 10 percent discount leaves 276.30, and 10 percent expenses raise that to 303.93.
        const ZarnDecimal afterDiscount =
            feeCents(subtotal * (one - ZarnDecimal(agreement->parameters.discountPercent) / hundred));
        const ZarnDecimal total =
            feeCents(afterDiscount * (one + ZarnDecimal(agreement->parameters.expensesPercent) / hundred));
        // The total serves as both earned and net, with nothing billed before, because a time
        // invoice stands alone. It has to be inserted before the loop, which needs its id.
        const QString id = insertInvoice(tx, *agreement, date, FeeInvoiceKind::time, {}, total, total, ZarnDecimal());
        // Marks exactly the entries summed above. A failure on the way leaves through the
        // transaction, so invoice and marks belong together.
        for (const ZarnRow& entry : entries)
            tx.execute(QStringLiteral("UPDATE fee_time_entries SET invoice_id = ? WHERE id = ? AND invoice_id IS NULL"),
                       {id, entry.value(QStringLiteral("id"))});
        return id;
    });
}

// The net of earlier progress invoices, drafts included. Cancelled ones drop out, so their share
// is billed again by the next invoice, and time invoices are no part of the progress.
double FeeRepository::previousNet(ZarnExecutor& tx, const QString& agreementId)
{
    const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT COALESCE(SUM(net_amount), 0) s FROM fee_invoices WHERE "
                                                     "agreement_id = ? AND status <> 'cancelled' AND kind <> 'time'"),
                                      {agreementId});
    return rows.isEmpty() ? 0.0 : rows.front().real(QStringLiteral("s"));
}

// Numbers run per calendar year of the invoice date. After RE-2025-007 comes RE-2025-008, after
// RE-2025-999 comes RE-2025-1000, and a year without invoices starts at 001. It must share the
// transaction of the insert, or two invoices could be given the same number.
QString FeeRepository::nextInvoiceNo(ZarnExecutor& tx, const QDate& date)
{
    const QString prefix = QStringLiteral("RE-%1-").arg(date.year());
    // The largest sequence by number, not by text: past 999 the text order finds 999 again, and
    // a rest that is no number would restart the year at 001. The range walks the unique index;
    // the numbers are read in place, without a row map.
    QString upper = prefix;
    // Raises the last character by one, from "-" to ".", giving RE-2025. as the exclusive upper
    // bound. Every text that begins with RE-2025- sorts below it.
    upper.back() = QChar(prefix.back().unicode() + 1);
    // Counted in bytes, because the callback reads the number as UTF-8 bytes.
    const qsizetype skip = prefix.toUtf8().size();
    qint64 last = 0;
    tx.forEach(QStringLiteral("SELECT invoice_no FROM fee_invoices WHERE invoice_no >= ? AND invoice_no < ?"),
               {prefix, upper}, [&](const ZarnRowView& row) {
                   const QByteArray number = row.utf8(0);
                   const qsizetype digits = number.size() - skip;
                   // More than 18 digits would not fit the next number.
                   if (digits < 1 || digits > 18)
                       return;
                   qint64 value = 0;
                   for (qsizetype k = skip; k < number.size(); ++k) {
                       const char c = number[k];
                       // A single character that is no digit drops the whole row: RE-2025-12a does
                       // not count as 12.
                       if (c < '0' || c > '9')
                           return;
                       value = value * 10 + (c - '0');
                   }
                   last = std::max(last, value);
               });
    return prefix + QString::number(last + 1).rightJustified(3, u'0');
}

// The common last step of progress and time invoices. The caller passes net, earned and previous
// ready to store, and an open transaction in which the number is drawn and used.
QString FeeRepository::insertInvoice(ZarnExecutor& tx, const FeeAgreement& agreement, const ZarnDateTime& date,
                                     FeeInvoiceKind kind, const FeeProgress& progress, const ZarnDecimal& earnedNet,
                                     const ZarnDecimal& net, const ZarnDecimal& previous)
{
    const QString number = nextInvoiceNo(tx, date.date());
    // VAT is settled first and then added, so the stored net and VAT make up the gross: 3000 at 8
    // percent gives 240 and 3240. The rate is copied to the row, so a later change to the
    // agreement does not alter this invoice.
    const ZarnDecimal vat = feeCents(net * ZarnDecimal(agreement.vatPercent) / ZarnDecimal::fromInt(100));
    const ZarnDecimal gross = feeCents(net + vat);
    const QString id = QStringLiteral("fee-inv-") + QString::number(ZarnIdFactory::uniqueMicros());
    const QString stamp = now();
    // status, reference, pdf_path and the payment columns are left out and take the table's
    // defaults, so the invoice starts as a draft. The methods below fill them in later.
    tx.insert(QStringLiteral("fee_invoices"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("agreement_id"), agreement.id},
               {QStringLiteral("project_id"), agreement.projectId},
               {QStringLiteral("invoice_no"), number},
               {QStringLiteral("kind"), FeeInvoiceKindLabel::name(kind)},
               {QStringLiteral("invoice_date"), dayOf(date)},
               {QStringLiteral("due_date"), date.date().addDays(agreement.paymentDays).toString(Qt::ISODate)},
               {QStringLiteral("progress_json"), ZarnJson::writeString(progressJson(progress))},
               {QStringLiteral("earned_net"), earnedNet.toDouble()},
               {QStringLiteral("previous_net"), previous.toDouble()},
               {QStringLiteral("net_amount"), net.toDouble()},
               {QStringLiteral("vat_percent"), agreement.vatPercent},
               {QStringLiteral("vat_amount"), vat.toDouble()},
               {QStringLiteral("gross_amount"), gross.toDouble()},
               {QStringLiteral("currency"), agreement.currency},
               {QStringLiteral("note"), QString()},
               {QStringLiteral("created_at"), stamp},
               {QStringLiteral("updated_at"), stamp}});
    return id;
}

// Sets the status without looking at the current one. Only accepted writes accepted_at; another
// status leaves a time stored earlier in place.
void FeeRepository::setStatus(const QString& agreementId, FeeAgreementStatus status)
{
    const QString stamp = now();
    QVariantMap values{{QStringLiteral("status"), FeeAgreementStatusLabel::name(status)},
                       {QStringLiteral("updated_at"), stamp}};
    if (status == FeeAgreementStatus::accepted)
        values.insert(QStringLiteral("accepted_at"), stamp);
    m_database.database().update(QStringLiteral("fee_agreements"), values, QStringLiteral("id = ?"), {agreementId});
}

void FeeRepository::setReference(const QString& invoiceId, const QString& reference)
{
    m_database.database().update(QStringLiteral("fee_invoices"),
                                 {{QStringLiteral("reference"), reference}, {QStringLiteral("updated_at"), now()}},
                                 QStringLiteral("id = ?"), {invoiceId});
}

void FeeRepository::setPdfPath(const QString& invoiceId, const QString& path)
{
    m_database.database().update(QStringLiteral("fee_invoices"),
                                 {{QStringLiteral("pdf_path"), path}, {QStringLiteral("updated_at"), now()}},
                                 QStringLiteral("id = ?"), {invoiceId});
}

// The condition on draft sits in the update itself, so no separate read is needed. A second call,
// or one for a paid or cancelled invoice, changes nothing and raises no error.
void FeeRepository::markSent(const QString& invoiceId)
{
    m_database.database().update(
        QStringLiteral("fee_invoices"),
        {{QStringLiteral("status"), QStringLiteral("sent")}, {QStringLiteral("updated_at"), now()}},
        QStringLiteral("id = ? AND status = 'draft'"), {invoiceId});
}

// A cancelled invoice keeps its row and number, so the number is not given again. The reason is
// required and goes into the note; an unknown id does nothing.
void FeeRepository::cancelInvoice(const QString& invoiceId, const QString& reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        throw ZarnError(QStringLiteral("Bitte den Storno begründen."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT status FROM fee_invoices WHERE id = ?"), {invoiceId});
        if (rows.isEmpty())
            return;
        // A paid invoice stays as it is. The status is read in the transaction that writes, so a
        // payment cannot slip in between.
        if (rows.front().text(QStringLiteral("status")) == u"paid")
            throw ZarnError(QStringLiteral("Bezahlte Rechnungen werden über eine Gutschrift korrigiert."));
        tx.update(QStringLiteral("fee_invoices"),
                  {{QStringLiteral("status"), QStringLiteral("cancelled")},
                   {QStringLiteral("note"), QStringLiteral("Storniert: ") + trimmed},
                   {QStringLiteral("updated_at"), now()}},
                  QStringLiteral("id = ?"), {invoiceId});
        // Opens the entries of a time invoice again, so the next createTimeInvoice bills them. For
        // a progress invoice no entry matches; there previousNet does the same by skipping
        // cancelled rows.
        tx.execute(QStringLiteral("UPDATE fee_time_entries SET invoice_id = NULL WHERE invoice_id = ?"), {invoiceId});
    });
}

// Counts the invoice as paid in full, today: paid_amount is copied from the stored gross, so
// partial payments are not represented. A cancelled invoice is refused because its work is already
// free to be billed again.
void FeeRepository::markPaid(const QString& invoiceId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows =
            tx.rawQuery(QStringLiteral("SELECT status, gross_amount FROM fee_invoices WHERE id = ?"), {invoiceId});
        if (rows.isEmpty())
            return;
        if (rows.front().text(QStringLiteral("status")) == u"cancelled")
            throw ZarnError(QStringLiteral("Stornierte Rechnung."));
        tx.update(QStringLiteral("fee_invoices"),
                  {{QStringLiteral("status"), QStringLiteral("paid")},
                   {QStringLiteral("paid_at"), ZarnClock::today().toString(Qt::ISODate)},
                   {QStringLiteral("paid_amount"), rows.front().value(QStringLiteral("gross_amount"))},
                   {QStringLiteral("updated_at"), now()}},
                  QStringLiteral("id = ?"), {invoiceId});
    });
}

// Sets only exported_at and leaves updated_at alone, unlike the other changes to an invoice. A
// repeated export overwrites the earlier time, and an empty list does nothing.
void FeeRepository::markExported(const QStringList& invoiceIds)
{
    ZarnConnection& db = m_database.database();
    for (const QString& id : invoiceIds)
        db.execute(QStringLiteral("UPDATE fee_invoices SET exported_at = ? WHERE id = ?"), {now(), id});
}
