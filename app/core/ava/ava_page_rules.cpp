/*
 * Turns rows of tenders, offers, awards, contracts and invoices into the labels, sums, choices and
 * refusal messages of an AVA page. The functions are free and keep no state between calls, apart
 * from constant tables built on first use and handed out by reference. An absent optional or an
 * empty text tells the caller that there is nothing to show or to refuse. Small helpers carry the
 * larger ones: money() and awardCode() feed the award, contract and payment texts, and dueDay()
 * with overdueOn() gives the execution lists one reading of due dates. For those lists
 * executionLines() builds the lines, executionTotals() sums them and executionTiles() labels the
 * sums, in that order.
 */
#include "core/ava/ava_page_rules.h"

#include "core/ava/execution_status.h"
#include "core/ava/invoice_approval.h"
#include "core/ava/invoice_status.h"
#include "core/ava/lv_norm.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_time.h"

#include <QFileInfo>
#include <algorithm>

#include <QHash>

namespace AvaPageRules {

const QList<Stage>& stages()
{
    // groups() spells out the same three texts. A new wording has to be made in both places, or a
    // stage would name a group that list does not have.
    static const QString tendering = QStringLiteral("Ausschreibung");
    static const QString award = QStringLiteral("Vergabe");
    static const QString billing = QStringLiteral("Abrechnung");
    // The index of a row equals its position here and the matching stage constant of the header,
    // so moving a stage means changing all three together. The table lives as long as the program,
    // which keeps the returned reference valid.
    static const QList<Stage> table = {
        {0, QStringLiteral("Leistungsverzeichnisse"), tendering, QStringLiteral("list_alt"), false},
        {1, QStringLiteral("Bibliotheken"), tendering, QStringLiteral("local_library"), false},
        {2, QStringLiteral("Ausschreibung"), tendering, QStringLiteral("outbox"), true},
        {3, QStringLiteral("Angebote"), award, QStringLiteral("request_quote"), true},
        {4, QStringLiteral("Angebotsprüfung"), award, QStringLiteral("fact_check"), true},
        {5, QStringLiteral("Preisspiegel"), award, QStringLiteral("compare_arrows"), true},
        {6, QStringLiteral("Vergabe"), award, QStringLiteral("gavel"), true},
        {7, QStringLiteral("Verträge"), award, QStringLiteral("handshake"), false},
        {8, QStringLiteral("Nachträge"), billing, QStringLiteral("note_add"), false},
        {9, QStringLiteral("Regie"), billing, QStringLiteral("schedule"), false},
        {10, QStringLiteral("Rechnungen"), billing, QStringLiteral("receipt_long"), false},
    };
    return table;
}

const QStringList& stageTitles()
{
    // Derived from stages() by a lambda that runs once on the first call, so position i holds the
    // title of stage i and no second list of titles has to be kept in step.
    static const QStringList titles = [] {
        QStringList list;
        for (const Stage& stage : stages())
            list << stage.title;
        return list;
    }();
    return titles;
}

const QStringList& groups()
{
    static const QStringList list = {QStringLiteral("Ausschreibung"), QStringLiteral("Vergabe"),
                                     QStringLiteral("Abrechnung")};
    return list;
}

const QList<std::pair<QString, QString>>& profiles()
{
    // Codes and labels are copied out of the norm table once; later calls return the same list
    // without walking the norms again.
    static const QList<std::pair<QString, QString>> list = [] {
        QList<std::pair<QString, QString>> entries;
        for (const LvNorm& norm : LvNorm::all())
            entries.append({norm.code(), norm.label()});
        return entries;
    }();
    return list;
}

QString profileLabel(const std::optional<QString>& code)
{
    if (!code)
        return {};
    for (const auto& [key, label] : profiles())
        if (key == *code)
            return label;
    return *code;
}

double invoiceDefaultVatPct(const std::optional<QString>& countryCode)
{
    // No country code becomes the empty text, which matches no branch and so takes the same way to
    // 0 as an unknown code.
    const QString code = countryCode.value_or(QString()).toUpper();
    if (code == u"AT")
        return 20;
    if (code == u"DE")
        return 19;
    if (code == u"CH" || code == u"LI")
        return 8.1;
    return 0;
}

QString money(std::optional<double> amount)
{
    return ZarnFormat::money(amount.value_or(0.0));
}

QString classificationSystemForProfile(const std::optional<QString>& profileCode)
{
    // Unlike the country codes, the profile code is compared exactly as stored, without a change
    // of case. The Swiss and Liechtenstein profiles share one system; no profile and an unknown
    // one both end at the neutral one.
    const QString code = profileCode.value_or(QString());
    if (code == u"AT_OENORM")
        return QStringLiteral("OENORM");
    if (code == u"DE_DIN")
        return QStringLiteral("DIN");
    if (code == u"CH_SIA" || code == u"LI_SIA")
        return QStringLiteral("BKP");
    return QStringLiteral("ZARNOVA");
}

QString stageTenderValue(const ZarnRows& tenders, const std::optional<QString>& stageTenderId)
{
    if (tenders.isEmpty())
        return {};
    // A remembered choice counts only while its tender is still in the list. Without this check a
    // stage would go on working with the id of a tender that is gone, instead of falling back to
    // the first row.
    if (stageTenderId) {
        for (const ZarnRow& tender : tenders)
            if (tender.text(QStringLiteral("id")) == *stageTenderId)
                return *stageTenderId;
    }
    return tenders.first().text(QStringLiteral("id"));
}

QString navTenderLabel(const ZarnRow& tender)
{
    QString code = tender.text(QStringLiteral("tender_code")).trimmed();
    if (code == tender.text(QStringLiteral("id")))
        code.clear();
    // The outer trim removes the joining blank when one side is empty: no code and the title
    // "Rohbau" give "Rohbau", a code "12" without a title gives "12".
    const QString label = (code + QLatin1Char(' ') + tender.text(QStringLiteral("title")).trimmed()).trimmed();
    return label.isEmpty() ? QStringLiteral("ohne Nummer") : label;
}

QString pickerTenderLabel(const ZarnRow& tender)
{
    return tender.text(QStringLiteral("tender_code")) + QStringLiteral(" · ") + tender.text(QStringLiteral("title"));
}

ZarnRow mergedTender(const ZarnRow& listed, const std::optional<ZarnRow>& fresh)
{
    ZarnRow merged = listed;
    // Only the columns the fresh row has are replaced. Columns that only the listed row carries
    // stay, so whatever the list adds to a tender is not lost by the fresh read.
    if (fresh)
        for (auto it = fresh->cbegin(); it != fresh->cend(); ++it)
            merged.insert(it.key(), it.value());
    return merged;
}

QString executionDateLabel(const QVariant& value)
{
    const QString text = ZarnValue::text(value).trimmed();
    const std::optional<ZarnDateTime> parsed = text.isEmpty() ? std::nullopt : ZarnDateTime::parse(text);
    if (!parsed)
        return QStringLiteral("nicht festgelegt");
    // The conversion to local time has to come before the day is taken. In a zone two hours ahead
    // of UTC, 2026-03-31T23:00Z is already 1 April and must read "01.04.2026".
    const QDate day = parsed->toLocal().toQDateTime().date();
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

double invoiceFullPayable(const ZarnRow& invoice)
{
    // Zero and negative values are both passed over, down to "amount", which is returned whatever
    // it is. A row with payable 0, gross 1200 and amount 1000 gives 1200.
    const double payable = invoice.real(QStringLiteral("payable_gross"));
    if (payable > 0)
        return payable;
    const double gross = invoice.real(QStringLiteral("gross_amount"));
    return gross > 0 ? gross : invoice.real(QStringLiteral("amount"));
}

double invoiceFullPaymentAmount(const ZarnRow& invoice, bool skonto)
{
    const double gross = invoice.real(QStringLiteral("gross_amount"));
    if (!skonto)
        return gross;
    // The upper bound is lifted to 0 for a negative gross because std::clamp needs a lower bound
    // that is not above the upper one. Gross 1000 with skonto 30 gives 970, with skonto 1200 it
    // gives 0, and a negative skonto cannot raise the payment above the gross.
    return std::clamp(gross - invoice.real(QStringLiteral("skonto_amount")), 0.0, std::max(gross, 0.0));
}

QString partialPaymentLead(const ZarnRow& invoice)
{
    return QStringLiteral("Zahlbetrag der Rechnung: ") + money(invoiceFullPayable(invoice));
}

QString partialPaymentPrefill(const ZarnRow& invoice)
{
    // QString::number ignores the user's locale and writes a decimal point without grouping, so
    // the point is the only character there is to replace.
    return QString::number(invoice.real(QStringLiteral("paid_amount")), 'f', 2)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> partialPaymentTotal(const ZarnRow& invoice, const QString& text)
{
    const std::optional<double> total = ZarnFormat::parseNumber(text);
    // Written as !(x > 0) so that a NaN is refused too, since each comparison with it is false and
    // x <= 0 would let it pass. The upper limit is exclusive: with 1000 payable, 999.99 is a
    // partial payment and 1000 is not.
    if (!total || !(*total > 0) || *total >= invoiceFullPayable(invoice))
        return std::nullopt;
    return total;
}

bool invoiceOffersSkonto(const ZarnRow& invoice)
{
    return invoice.real(QStringLiteral("skonto_amount")) > 0;
}

bool invoiceSkontoAtFirst(const ZarnRow& invoice)
{
    return invoice.int64(QStringLiteral("skonto_applied")) == 1;
}

QString fullPaymentLine(const ZarnRow& invoice, bool skonto)
{
    // Only the amount follows the skonto choice. The deadline is read from the skonto due date in
    // both cases, so it stays put when the box is switched.
    return QStringLiteral("Zahlbetrag ") + money(invoiceFullPaymentAmount(invoice, skonto)) +
           QStringLiteral(" · Frist ") + executionDateLabel(invoice.value(QStringLiteral("skonto_due_date")));
}

std::optional<QString> invoiceStatusStageMessage(const QString& target, const InvoiceApprovalState& approvals)
{
    // Both stages must be done, and the message is the same whichever of the two is open, because
    // it names the whole path.
    if (target == InvoiceStatus::approved && !(approvals.done(1) && approvals.done(2)))
        return QStringLiteral("Freigabe über die Rechnungskontrolle: Bauleitung → Projektleitung.");
    // Stage 3 alone decides about payments here; stages 1 and 2 are not asked for again.
    if ((target == InvoiceStatus::partiallyPaid || target == InvoiceStatus::paid) && !approvals.done(3))
        return QStringLiteral("Zahlung erst nach der Zahlungsfreigabe der Buchhaltung (Stufe 3).");
    return std::nullopt;
}

const QStringList& invoiceDocumentExtensions()
{
    static const QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                                           QStringLiteral("jpeg")};
    return extensions;
}

bool isInvoiceDocumentPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    // The suffix is what follows the last dot, so "scan.pdf.exe" counts as "exe" and is refused,
    // while "Scan.PDF" passes after lower-casing. Only the name is judged; neither the existence
    // nor the content of the file is looked at.
    return invoiceDocumentExtensions().contains(QFileInfo(path).suffix().toLower());
}

QString contractStatusLabel(const QString& status)
{
    if (status == u"active")
        return QStringLiteral("Aktiv");
    if (status == u"completed")
        return QStringLiteral("Abgeschlossen");
    if (status == u"terminated")
        return QStringLiteral("Gekündigt");
    return status;
}

QString awardCode(const ZarnRow& row, const QString& idKey)
{
    // Awards that came without a number of their own carry their id there, which means nothing to a
    // reader.
    const QString code = row.text(QStringLiteral("award_code")).trimmed();
    // The || binds tighter than the ?:, so either condition alone leads to "ohne Nummer".
    return code.isEmpty() || code == row.text(idKey) ? QStringLiteral("ohne Nummer") : code;
}

QString awardLine(const ZarnRow& award)
{
    return awardCode(award, QStringLiteral("id")) + QStringLiteral(" · ") + award.text(QStringLiteral("bidder_name")) +
           QStringLiteral(" · ") + money(award.optReal(QStringLiteral("total_amount")));
}

std::optional<QString> awardReason(const ZarnRow& award)
{
    const QString note = award.text(QStringLiteral("note")).trimmed();
    if (note.isEmpty())
        return std::nullopt;
    return QStringLiteral("Begründung: ") + note;
}

QString contractsBadge(const ZarnRows& contracts)
{
    double sum = 0;
    // Every contract goes into the sum and the number, whatever its status, terminated ones
    // included.
    for (const ZarnRow& contract : contracts)
        sum += contract.real(QStringLiteral("total_amount"));
    return QString::number(contracts.size()) +
           (contracts.size() == 1 ? QStringLiteral(" Auftrag") : QStringLiteral(" Aufträge")) + QStringLiteral(" · ") +
           money(sum);
}

QString contractTitle(const ZarnRow& contract)
{
    return contract.text(QStringLiteral("contract_code")) + QStringLiteral(" · ") +
           contract.text(QStringLiteral("bidder_name"));
}

QString contractLine(const ZarnRow& contract)
{
    QStringList parts{awardCode(contract, QStringLiteral("award_id"))};
    const QString tender = contract.text(QStringLiteral("tender_title")).trimmed();
    // A blank title is left out together with its separator: award code "17" and status "active"
    // then give "17 · Aktiv".
    if (!tender.isEmpty())
        parts << tender;
    parts << contractStatusLabel(contract.text(QStringLiteral("status")));
    return parts.join(QStringLiteral(" · "));
}

bool awardHasContract(const ZarnRow& award, const ZarnRows& contracts)
{
    const QString id = award.text(QStringLiteral("id"));
    return std::any_of(contracts.begin(), contracts.end(),
                       [&](const ZarnRow& contract) { return contract.text(QStringLiteral("award_id")) == id; });
}

// Runs through the contracts once per award until one matches, so the cost grows with the product
// of both list lengths. Without contracts all awards come back.
ZarnRows awardsWithoutContract(const ZarnRows& awards, const ZarnRows& contracts)
{
    ZarnRows open;
    for (const ZarnRow& award : awards)
        if (!awardHasContract(award, contracts))
            open.append(award);
    return open;
}

AvaQuestionText awardQuestion(const ZarnRow& offer)
{
    // The braces fill title, text and confirm by position, so the order of the three texts has to
    // follow the members of AvaQuestionText.
    return {QStringLiteral("Vergabe bestätigen"),
            QStringLiteral("Angebot von ") + offer.text(QStringLiteral("bidder_name")) + QStringLiteral(" über ") +
                money(offer.optReal(QStringLiteral("offer_total"))) + QStringLiteral(" vergeben?"),
            QStringLiteral("Vergabe erteilen")};
}

AvaQuestionText contractQuestion(const ZarnRow& award)
{
    return {QStringLiteral("Auftrag erstellen"),
            QStringLiteral("Aus ") + awardCode(award, QStringLiteral("id")) + QStringLiteral(" für ") +
                award.text(QStringLiteral("bidder_name")) + QStringLiteral(" über ") +
                money(award.optReal(QStringLiteral("total_amount"))) +
                QStringLiteral(" einen Auftrag/Vertrag erstellen?"),
            QStringLiteral("Auftrag erstellen")};
}

QString tenderStatusLabel(const QString& status)
{
    if (status.isEmpty() || status == u"draft")
        return QStringLiteral("Entwurf");
    if (status == u"published")
        return QStringLiteral("In Ausschreibung");
    if (status == u"awarded")
        return QStringLiteral("Vergeben");
    if (status == u"contracted")
        return QStringLiteral("Beauftragt");
    if (status == u"cancelled")
        return QStringLiteral("Aufgehoben");
    return status;
}

// A draft, an empty and an unknown status all stay neutral. Awarded and contracted tenders share
// one tone although tenderStatusLabel() words them differently, just as lvListFigures() counts
// them together.
TenderTone tenderTone(const QString& status)
{
    if (status == u"published")
        return TenderTone::info;
    if (status == u"awarded" || status == u"contracted")
        return TenderTone::success;
    if (status == u"cancelled")
        return TenderTone::critical;
    return TenderTone::neutral;
}

QString avaProfileForCountry(const std::optional<QString>& countryCode)
{
    // Reads the country as invoiceDefaultVatPct() does, but CH and LI get separate profiles here
    // although they share a VAT rate there.
    const QString code = countryCode.value_or(QString()).toUpper();
    if (code == u"AT")
        return LvNorm::AT_OENORM.code();
    if (code == u"DE")
        return LvNorm::DE_DIN.code();
    if (code == u"CH")
        return LvNorm::CH_SIA.code();
    if (code == u"LI")
        return LvNorm::LI_SIA.code();
    return LvNorm::NEUTRAL.code();
}

LvListFigures lvListFigures(const ZarnRows& tenders)
{
    LvListFigures figures;
    // Summed as ZarnDecimal and turned into a double once at the end, so that binary rounding does
    // not build up from row to row; in plain double 0.1 + 0.2 already gives 0.30000000000000004.
    ZarnDecimal total;
    for (const ZarnRow& tender : tenders) {
        ++figures.count;
        total += ZarnDecimal::fromDouble(tender.optReal(QStringLiteral("calculation_total")).value_or(0.0));
        const QString status = tender.text(QStringLiteral("status"));
        // A comparison adds 0 or 1. Four tenders that are draft, published, awarded and contracted
        // give count 4, published 1 and awarded 2; drafts and cancelled tenders still go into the
        // count and the total.
        figures.published += status == u"published";
        figures.awarded += status == u"awarded" || status == u"contracted";
    }
    figures.calculationTotal = total.toDouble();
    return figures;
}

QString offerStatusLabel(const QString& status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("draft"), QStringLiteral("Entwurf")},
        {QStringLiteral("submitted"), QStringLiteral("Eingegangen")},
        {QStringLiteral("checked"), QStringLiteral("Geprüft")},
        {QStringLiteral("awarded"), QStringLiteral("Vergeben")},
        {QStringLiteral("rejected"), QStringLiteral("Abgelehnt")},
        {QStringLiteral("withdrawn"), QStringLiteral("Zurückgezogen")},
    };
    // Has to be asked before the lookup: the empty text is no key of the table, so the lookup
    // would hand it back as an empty label.
    if (status.isEmpty())
        return QStringLiteral("Entwurf");
    // The second argument is what the lookup returns for a missing key, which is how an unknown
    // status comes to be shown as it is.
    return labels.value(status, status);
}

QString offerLine(const ZarnRow& offer)
{
    return QStringLiteral("Nachlass ") + ZarnFormat::percent(offer.real(QStringLiteral("discount_pct")), 2) +
           QStringLiteral(" · ") + offerStatusLabel(offer.text(QStringLiteral("status")));
}

QString offerNumberText(std::optional<double> value)
{
    return QString::number(value.value_or(0.0), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A selected id that is not listed gives -1 and not the first offer, unlike stageTenderValue(),
// which falls back. The result must be checked before it is used as an index.
int focusedOffer(const ZarnRows& offers, const std::optional<QString>& selectedOfferId)
{
    if (offers.isEmpty())
        return -1;
    if (!selectedOfferId || selectedOfferId->isEmpty())
        return 0;
    for (int i = 0; i < offers.size(); ++i)
        if (offers[i].text(QStringLiteral("id")) == *selectedOfferId)
            return i;
    return -1;
}

QString plainQuantity(std::optional<double> quantity)
{
    // Fifteen significant digits hide the binary tail of a double, so 0.1 + 0.2 reads "0.3", and
    // the 'g' format drops trailing zeros: 2.50 becomes "2.5".
    return QString::number(quantity.value_or(0.0), 'g', 15);
}

// ---- The execution stages.

namespace {

// The day of a stored local time without zone ("2026-03-31" or "2026-03-31T00:00:00.000"): its
// date part, read without the time zone lookup a conversion costs; none for any other form.
std::optional<QDate> localDayOf(const QString& text)
{
    // Passes exactly ten characters, or more when a "T" or a blank follows the date. This also
    // guards the index: text[10] is read only when the text is longer than ten.
    if (text.size() < 10 || (text.size() > 10 && text[10] != u'T' && text[10] != u' '))
        return std::nullopt;
    // A zone mark means the local day may differ from the written one, so such a text is left to
    // the full conversion: "2026-03-31T23:00:00Z" gives none here. The scan starts behind the
    // date, so the hyphens of the date are not taken for an offset such as "-05:00".
    for (qsizetype i = 10; i < text.size(); ++i)
        if (text[i] == u'Z' || text[i] == u'z' || text[i] == u'+' || (i > 10 && text[i] == u'-'))
            return std::nullopt;
    // A well-formed but impossible day such as 2026-02-30 yields an invalid date and therefore
    // none.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

// The due date's local day; none when the text is no date.
std::optional<QDate> dueDay(const ZarnRow& entry)
{
    const QString text = entry.text(QStringLiteral("due_date")).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The cheap reading comes first. What it turns down, zoned times above all, goes through the
    // parser and into local time before the day is taken, as in executionDateLabel().
    if (const std::optional<QDate> day = localDayOf(text))
        return day;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal().toQDateTime().date();
}

// Uses the same pattern as executionDateLabel(), so that due dates look alike everywhere; change
// both together.
QString dayLabel(const QDate& day)
{
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// "paid" and "cancelled" invoices are never overdue.
bool overdueOn(const std::optional<QDate>& due, const QString& status, const QDate& today)
{
    // The && chain reads *due only once it is known to be set, so a missing date is never overdue.
    // The comparison is strict: an invoice due today becomes overdue tomorrow. A partially paid
    // one can be overdue.
    return due && *due < today && status != InvoiceStatus::paid && status != InvoiceStatus::cancelled;
}

} // namespace

std::optional<ExecutionKind> executionKindOfStage(int stage)
{
    // The kind keys are what executionLine(), executionTiles() and the entry dialog texts test
    // for. The first two treat a key other than "change" and "daywork" as an invoice, so a key
    // renamed only here would silently change columns and tiles.
    static const QList<ExecutionKind> kinds = {
        {QStringLiteral("change"), changeStage, QStringLiteral("Nachträge"), QStringLiteral("Nachtrag anlegen"),
         QStringLiteral("Nachträge bleiben getrennt vom Grundauftrag und verändern je nach Status die Prognose.")},
        {QStringLiteral("daywork"), dayworkStage, QStringLiteral("Regie"), QStringLiteral("Regie anlegen"),
         QStringLiteral("Regieleistungen werden einem Auftrag und einer ZARNOVA-Kostenposition zugeordnet.")},
        {QStringLiteral("invoice"), invoiceStage, QStringLiteral("Rechnungen"), QStringLiteral("Rechnung anlegen"),
         QStringLiteral("Rechnungen werden einem Auftrag und einer ZARNOVA-Kostenposition zugeordnet; "
                        "geprüft/bezahlt fließt ins Controlling.")},
    };
    for (const ExecutionKind& kind : kinds)
        if (kind.stage == stage)
            return kind;
    return std::nullopt;
}

QString executionEmptyText(const QString& label)
{
    return QStringLiteral("Noch keine ") + label + QStringLiteral(" vorhanden.");
}

double executionGross(const ZarnRow& entry)
{
    const double gross = entry.real(QStringLiteral("gross_amount"));
    return gross > 0 ? gross : entry.real(QStringLiteral("amount"));
}

bool executionOverdue(const ZarnRow& entry, const QDate& today)
{
    return overdueOn(dueDay(entry), entry.text(QStringLiteral("status")), today);
}

QString executionSubline(const ZarnRow& entry)
{
    const QString type = entry.text(QStringLiteral("invoice_type")).trimmed();
    const QString number = entry.text(QStringLiteral("invoice_no")).trimmed();
    if (type.isEmpty() && number.isEmpty())
        return {};
    const QString lead = type.isEmpty() ? QStringLiteral("Rechnung") : type;
    return number.isEmpty() ? lead : lead + QLatin1Char(' ') + number;
}

QString executionContract(const ZarnRow& entry)
{
    QStringList parts;
    for (const char* column : {"contract_code", "bidder_name"})
        if (const QString part = entry.text(QLatin1String(column)).trimmed(); !part.isEmpty())
            parts << part;
    return parts.isEmpty() ? QStringLiteral("–") : parts.join(QStringLiteral(" · "));
}

QString executionDueText(const ZarnRow& entry)
{
    const std::optional<QDate> day = dueDay(entry);
    return day ? dayLabel(*day) : QStringLiteral("–");
}

// Goes by the shown status, while executionTotals() goes by the stored one of the row.
bool ExecutionLine::cancelled() const
{
    return status == InvoiceStatus::cancelled;
}

// Only invoices get a subline, a due date, an overdue mark and an approval; for the other kinds
// these members keep their defaults and the gross equals the net. The approval map is read for
// invoices only and the link set for change orders only, so the one that does not apply may be
// empty.
ExecutionLine executionLine(const QString& kind, const ZarnRow& entry,
                            const QMap<QString, InvoiceApprovalState>& approvals, const QSet<QString>& linked,
                            const QDate& today)
{
    // Each column is read once: long lists build thousands of lines.
    const bool invoice = kind != u"change" && kind != u"daywork";
    const QString stored = entry.text(QStringLiteral("status"));
    ExecutionLine line;
    line.id = entry.text(QStringLiteral("id"));
    line.code = entry.text(QStringLiteral("code"));
    line.title = entry.text(QStringLiteral("title"));
    line.contract = executionContract(entry);
    // Must be set before the branches below, since the gross falls back to it in both.
    line.net = entry.real(QStringLiteral("amount"));
    // The shown status can differ from the stored one. The overdue mark below is worked out from
    // the stored text, as in executionOverdue().
    line.status = ExecutionStatus::effective(kind, stored);
    if (invoice) {
        line.subline = executionSubline(entry);
        const std::optional<QDate> due = dueDay(entry);
        line.due = due ? dayLabel(*due) : QStringLiteral("–");
        line.overdue = overdueOn(due, stored, today);
        const double gross = entry.real(QStringLiteral("gross_amount"));
        // The same rule as executionGross(), written out so that the net amount already read is
        // used again.
        line.gross = gross > 0 ? gross : line.net;
        // An invoice without an entry in the map keeps an unset approval and an empty key.
        if (const auto it = approvals.constFind(line.id); it != approvals.cend()) {
            line.approval = *it;
            QStringList ids;
            for (const InvoiceApproval& decision : it->decisions())
                ids << decision.id;
            // operator== compares this key in place of the approval state. A further decision
            // turns "a" into "a,b", which makes the line unequal to its earlier self.
            line.approvalKey = ids.join(QLatin1Char(','));
        }
    } else {
        line.gross = line.net;
        line.linked = kind == u"change" && linked.contains(line.id);
    }
    // The whole row is kept because executionTotals() takes the stored status from it and
    // operator== compares it.
    line.row = entry;
    return line;
}

std::vector<ExecutionLine> executionLines(const QString& kind, const ZarnRows& entries,
                                          const QMap<QString, InvoiceApprovalState>& approvals,
                                          const QSet<QString>& linked, const QDate& today)
{
    std::vector<ExecutionLine> lines;
    // Makes room for all lines up front, so the vector does not move them while it grows.
    lines.reserve(static_cast<size_t>(entries.size()));
    for (const ZarnRow& entry : entries)
        lines.push_back(executionLine(kind, entry, approvals, linked, today));
    return lines;
}

// Approved 100, partially paid 50 and rejected 30 net give count 3, net 150 and released net 100.
ExecutionTotals executionTotals(const std::vector<ExecutionLine>& lines)
{
    ExecutionTotals totals;
    ZarnDecimal released;
    ZarnDecimal net;
    ZarnDecimal gross;
    for (const ExecutionLine& line : lines) {
        // Counted before the skip below, which is why cancelled and rejected entries are in the
        // count but not in the sums.
        ++totals.count;
        // The stored status counts here: a value outside the kind's is no cancellation.
        const QString status = line.row.text(QStringLiteral("status"));
        if (status == InvoiceStatus::cancelled || status == u"rejected")
            continue;
        const ZarnDecimal amount = ZarnDecimal::fromDouble(line.net);
        net += amount;
        gross += ZarnDecimal::fromDouble(line.gross);
        if (status == InvoiceStatus::approved || status == InvoiceStatus::paid)
            released += amount;
    }
    totals.releasedNet = released.toDouble();
    totals.net = net.toDouble();
    totals.gross = gross.toDouble();
    return totals;
}

QList<ExecutionTile> executionTiles(const QString& kind, const ExecutionTotals& totals)
{
    // The same test as in executionLine(), so the tiles always fit the lines they sum up.
    const bool invoice = kind != u"change" && kind != u"daywork";
    QList<ExecutionTile> tiles;
    tiles.append({invoice ? QStringLiteral("Freigegeben/bezahlt netto") : QStringLiteral("Freigegeben netto"),
                  totals.releasedNet, false});
    // Exactly one tile is emphasised, the last one: the net sum for change orders and dayworks,
    // the gross sum appended below for invoices.
    tiles.append({QStringLiteral("Summe netto"), totals.net, !invoice});
    if (invoice)
        tiles.append({QStringLiteral("Summe brutto"), totals.gross, true});
    return tiles;
}

QString executionFooter(qint64 count)
{
    // The closing note is about the amounts: executionTotals() leaves those entries out of its
    // sums but keeps them in its count. Only exactly 1 takes the singular, so 0 reads "Einträge".
    return QString::number(count) + (count == 1 ? QStringLiteral(" Eintrag") : QStringLiteral(" Einträge")) +
           QStringLiteral(" · Stornierte und abgelehnte zählen nicht");
}

namespace {

// One entry of the kind, as the dialog names what it makes.
QString executionEntryNoun(const QString& kind)
{
    if (kind == u"change")
        return QStringLiteral("Nachtrag");
    if (kind == u"daywork")
        return QStringLiteral("Regie");
    return QStringLiteral("Rechnung");
}

} // namespace

QString executionEntryDialogTitle(const QString& kind)
{
    // Yields the same wording as the add labels written out in executionKindOfStage(); a change to
    // one needs the other, or button and dialog title drift apart.
    return executionEntryNoun(kind) + QStringLiteral(" anlegen");
}

QString executionEntryTitleLabel(const QString& kind)
{
    return QStringLiteral("Bezeichnung ") + executionEntryNoun(kind);
}

QString executionEntryAmountLabel(const QString& kind)
{
    // Only the exact key "invoice" gets the progress wording; any other value reads "Betrag",
    // although executionEntryNoun() calls an unknown kind "Rechnung".
    return (kind == u"invoice" ? QStringLiteral("Leistungsstand netto ") : QStringLiteral("Betrag ")) +
           ZarnFormat::currency();
}

std::optional<QString> executionEntryRefusal(bool hasCostItem, const QString& amountText)
{
    // The cost position is asked for first, so when both entries are missing only this message
    // appears and the amount is reported on the next try.
    if (!hasCostItem)
        return QStringLiteral("Bitte eine Kostenposition zuordnen.");
    // Only tests that the text gives a number; no range is checked, unlike in
    // partialPaymentTotal().
    if (!ZarnFormat::parseNumber(amountText))
        return QStringLiteral("Bitte einen gültigen Betrag eingeben.");
    return std::nullopt;
}

QString executionEntryTitle(const QString& typed, const QString& label)
{
    const QString title = typed.trimmed();
    // A title typed as blanks only is empty after trimming and so gives way to the label as well.
    return title.isEmpty() ? label : title;
}

} // namespace AvaPageRules
