/*
 * Holds the state of one invoice review while it is edited, from the stored rows to the values
 * handed over for saving. open() turns a source into editable texts, set(), addDeduction() and
 * removeDeduction() change them, and each of these three first refuses a locked invoice. Amounts
 * stay as typed text and become numbers only when a result is needed, so calculation() starts
 * afresh from the current texts on each call. summary(), deductionAmount() and overBillingNotice()
 * build on that calculation, while saveArguments() passes on the inputs and not the computed
 * amounts.
 */
#include "core/data/controlling/invoice_editor_state.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_status.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <charconv>

namespace {

// These codes are compared with stored rows and also written back by saveArguments(), so a changed
// spelling would no longer match reviews already saved.
const QString editorPercent = QStringLiteral("percent");
const QString editorFixed = QStringLiteral("fixed");
const QString editorAfterDiscount = QStringLiteral("after_discount");
const QString editorDefaultCategory = QStringLiteral("sonstige_umlage");
const QString editorDefaultLabel = QStringLiteral("Abzug");
const QString editorDeductionPrefix = QStringLiteral("invoice.deduction.");

// Stored values are read leniently: an empty or unknown kind counts as percent. Typed values go
// through editorKindChoice() instead, which refuses them.
QString editorKindOf(const QString& stored)
{
    return stored == editorFixed ? editorFixed : editorPercent;
}

// A missing, unreadable or invalid stored date gives none instead of an error, so an invoice with
// a bad date still opens.
std::optional<ZarnDateTime> editorStoredDate(const ZarnRow& row, const QString& column)
{
    const std::optional<ZarnDateTime> date = ZarnDateTime::parse(row.text(column));
    if (!date || !date->isValid())
        return std::nullopt;
    return date->toLocal();
}

QString editorDateText(const std::optional<ZarnDateTime>& date)
{
    return date ? ZarnFormat::date(*date) : QString();
}

// A typed date: DD.MM.YYYY or ISO; empty gives none when `optional`.
std::optional<ZarnDateTime> editorTypedDate(const QString& key, const QString& text, bool optional)
{
    if (text.trimmed().isEmpty()) {
        if (optional)
            return std::nullopt;
        // set() dereferences the result for the invoice date without a check, so an empty required
        // date has to end here.
        throw ZarnError(QStringLiteral("„%1“ braucht ein Datum.").arg(key));
    }
    const std::optional<ZarnDateTime> date = ZarnFormat::parseDate(text.trimmed());
    if (!date)
        throw ZarnError(QStringLiteral("„%1“ ist kein Datum (TT.MM.JJJJ).").arg(text));
    return date;
}

// Returns the text unchanged or throws, so the kind fields never take a third value through set().
QString editorKindChoice(const QString& key, const QString& text)
{
    if (text != editorPercent && text != editorFixed)
        throw ZarnError(QStringLiteral("„%1“ erwartet „percent“ oder „fixed“, nicht „%2“.").arg(key, text));
    return text;
}

bool editorFlagChoice(const QString& key, const QString& text)
{
    if (text != u"true" && text != u"false")
        throw ZarnError(QStringLiteral("„%1“ erwartet „true“ oder „false“, nicht „%2“.").arg(key, text));
    return text == u"true";
}

InvoiceEditorDeduction editorStoredDeduction(const QVariantMap& map)
{
    // Wrapping the map as a row gives access to optional columns, so a missing category, label or
    // basis can fall back to its default. Templates and stored deductions both pass through here
    // and get the same defaults.
    const ZarnRow row(map);
    return {row.optText(QStringLiteral("category")).value_or(editorDefaultCategory),
            row.optText(QStringLiteral("label")).value_or(editorDefaultLabel),
            editorKindOf(row.text(QStringLiteral("calc_type"))),
            InvoiceEditorState::formA(row.optReal(QStringLiteral("rate"))),
            row.optText(QStringLiteral("basis")).value_or(editorAfterDiscount),
            InvoiceEditorState::formA(row.optReal(QStringLiteral("custom_base")))};
}

InvoiceSummaryLine summaryLine(const QString& label, double amount, InvoiceSummaryLine::Tone tone = {},
                               bool strong = false)
{
    return {InvoiceSummaryLine::Kind::line, label, amount, tone, strong, false};
}

// A taken-off amount as the summary shows it: negative, and 0 without a sign.
double negated(double amount)
{
    // Negating a floating-point 0.0 gives -0.0, which could be printed with a minus sign.
    return amount == 0 ? 0.0 : -amount;
}

InvoiceSummaryLine summaryRule()
{
    return {InvoiceSummaryLine::Kind::rule, {}, std::nullopt, {}, false, false};
}

} // namespace

// The order matters: open() takes the first entry for an invoice stored without a kind.
const QStringList& InvoiceEditorState::kinds()
{
    static const QStringList list{QStringLiteral("Teilrechnung"), QStringLiteral("Abschlagsrechnung"),
                                  QStringLiteral("Schlussrechnung")};
    return list;
}

const QList<InvoiceDeductionCategory>& InvoiceEditorState::categories()
{
    // The list is built on the first call because it copies string constants of this file, which
    // must exist by then. The last member of each entry is the kind a new deduction of that
    // category starts with.
    static const QList<InvoiceDeductionCategory> list{
        {QStringLiteral("baureinigung"), QStringLiteral("Baureinigung"), editorPercent},
        {QStringLiteral("baureklame"), QStringLiteral("Baureklame"), editorPercent},
        {QStringLiteral("baustrom"), QStringLiteral("Baustrom"), editorPercent},
        {QStringLiteral("bauwasser"), QStringLiteral("Bauwasser"), editorPercent},
        {QStringLiteral("bauversicherung"), QStringLiteral("Bauversicherung"), editorPercent},
        {QStringLiteral("haftruecklass"), QStringLiteral("Haftrücklass / Sicherheitseinbehalt"), editorPercent},
        {editorDefaultCategory, QStringLiteral("Sonstige Umlage"), editorFixed},
    };
    return list;
}

std::optional<InvoiceDeductionCategory> InvoiceEditorState::category(const QString& code)
{
    for (const InvoiceDeductionCategory& entry : categories())
        if (entry.code == code)
            return entry;
    return std::nullopt;
}

// Null and 0 both give an empty text, so an unset amount shows as a blank field. Use formB() where
// a 0 has to stay visible.
QString InvoiceEditorState::formA(std::optional<double> value)
{
    if (!value || *value == 0)
        return {};
    return ZarnFormat::number(*value, 2);
}

QString InvoiceEditorState::formB(double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. 20
    // becomes "20", then "20.0" and finally "20,0"; 8.1 becomes "8,1" and 0 becomes "0,0".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Text that cannot be read as a number counts as 0, so a half-typed field never stops the
// calculation or the save.
double InvoiceEditorState::val(const QString& text)
{
    return ZarnFormat::parseNumber(text).value_or(0.0);
}

// Any kind other than "fixed" is treated as percent, the same rule editorKindOf() applies to
// stored values.
InvoiceAdjustment InvoiceEditorState::adjustment(const QString& kind, const QString& text)
{
    return {kind == editorFixed ? InvoiceValueType::fixed : InvoiceValueType::percent, val(text)};
}

InvoiceDeductionBasis InvoiceEditorState::basisFrom(const QString& code)
{
    return parseInvoiceDeductionBasis(code);
}

// Released and cancelled invoices are locked. open() calls this once and keeps the answer for the
// life of the state.
bool InvoiceEditorState::locksReview(const QString& status)
{
    return InvoiceStatus::isReleased(status) || status == InvoiceStatus::cancelled;
}

InvoiceEditorState InvoiceEditorState::open(const InvoiceEditorSource& source, const ZarnDateTime& now)
{
    const ZarnRow& row = source.invoice;
    const ZarnRow& chain = source.chain;
    InvoiceEditorState state;
    state.m_invoiceId = row.text(QStringLiteral("id"));
    // The lock is derived from the effective status, not from the raw column, so both lines have
    // to stay in this order.
    state.m_status = InvoiceStatus::effective(row.text(QStringLiteral("status")));
    state.m_readOnly = locksReview(state.m_status);
    state.m_contractCode = row.text(QStringLiteral("contract_code"));
    // The first document is taken as the newest, so the source must list documents with the
    // highest version first.
    if (!source.documents.isEmpty())
        state.m_newestVersion = source.documents.front().int64(QStringLiteral("version_no"));
    state.m_invoiceNo = row.text(QStringLiteral("invoice_no"));
    const QString kind = row.text(QStringLiteral("invoice_type"));
    state.m_invoiceKind = kind.trimmed().isEmpty() ? kinds().front() : kind;
    // An invoice without a usable date opens with the current day, whereas a missing due date
    // stays empty.
    state.m_invoiceDate = editorStoredDate(row, QStringLiteral("invoice_date")).value_or(now.toLocal());
    state.m_dueDate = editorStoredDate(row, QStringLiteral("due_date"));
    std::optional<double> performance = row.optReal(QStringLiteral("performance_net"));
    // The invoice amount steps in only when no performance is stored at all. A stored 0 stays 0
    // and shows as a blank field through formA().
    if (!performance)
        performance = row.optReal(QStringLiteral("amount"));
    state.m_performance = formA(performance);
    state.m_discountKind = editorKindOf(row.text(QStringLiteral("discount_type")));
    state.m_discount = formA(row.optReal(QStringLiteral("discount_pct")));
    // The previously billed sum comes from the contract chain, not from the invoice row. fields()
    // lists it, but set() has no branch for its key, so it cannot be edited.
    state.m_previous = formA(chain.optReal(QStringLiteral("previous_released_net")));
    // The country's rate is only a proposal for a review never saved; a saved rate, 0 too,
    // and the rate of a locked invoice stand as stored.
    const double storedVat = row.real(QStringLiteral("vat_pct"));
    const bool unsaved = !state.m_readOnly && !source.reviewSaved;
    // A positive stored rate wins even before the first save: a stored 10 shows as "10,0", while a
    // stored 0 is replaced by the country's rate.
    const bool proposeVat = unsaved && storedVat <= 0;
    state.m_vat =
        formB(proposeVat ? AvaPageRules::invoiceDefaultVatPct(source.countryCode.value_or(QString())) : storedVat);
    state.m_skontoKind = editorKindOf(row.text(QStringLiteral("skonto_type")));
    state.m_skonto = formA(row.optReal(QStringLiteral("skonto_pct")));
    state.m_skontoDue = editorStoredDate(row, QStringLiteral("skonto_due_date"));
    state.m_skontoUsed = row.int64(QStringLiteral("skonto_applied")) == 1;
    state.m_note = row.text(QStringLiteral("note"));
    // An invoice without a chain position counts as the first of its contract.
    state.m_sequence = chain.optInt64(QStringLiteral("invoice_sequence")).value_or(1);
    state.m_chainContractCode = chain.text(QStringLiteral("contract_code"));
    state.m_contractAmount = chain.real(QStringLiteral("contract_amount"));
    state.m_approvedChanges = chain.real(QStringLiteral("approved_changes"));
    state.m_approvedDayworks = chain.real(QStringLiteral("approved_dayworks"));
    state.m_orderValue = chain.real(QStringLiteral("revised_order_amount"));
    // Templates, too, are a proposal for a first review: a saved review without deductions and
    // a locked invoice keep none.
    const bool proposeTemplates = unsaved;
    const QVariantList stored = row.value(QStringLiteral("deductions")).toList();
    // Stored deductions take precedence over templates, so the two are never mixed in one review.
    if (!stored.isEmpty()) {
        for (const QVariant& deduction : stored)
            state.m_deductions.append(editorStoredDeduction(deduction.toMap()));
    } else if (proposeTemplates) {
        for (const ZarnRow& entry : source.templates)
            state.m_deductions.append(editorStoredDeduction(entry));
    }
    return state;
}

QString InvoiceEditorState::contractHeading() const
{
    // Sequence 2 and contract code K1 give "2. Rechnung im Auftrag K1".
    return QStringLiteral("%1. Rechnung im Auftrag %2").arg(m_sequence).arg(m_chainContractCode);
}

// These figures come from the chain as loaded and do not react to edits; summary() shows what the
// current input does to the order.
QList<InvoiceSummaryLine> InvoiceEditorState::contractLines() const
{
    return {summaryLine(QStringLiteral("Auftragssumme"), m_contractAmount),
            summaryLine(QStringLiteral("Genehmigte Nachträge"), m_approvedChanges),
            summaryLine(QStringLiteral("Genehmigte Regie"), m_approvedDayworks),
            summaryLine(QStringLiteral("Aktueller Auftragswert"), m_orderValue, {}, true)};
}

// Lists the state as key and text pairs, using the same keys that set() takes. Dates are formatted
// and flags become "true" or "false", the forms set() reads back.
QList<std::pair<QString, QString>> InvoiceEditorState::fields() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QList<std::pair<QString, QString>> list{
        {QStringLiteral("invoice.number"), m_invoiceNo},
        {QStringLiteral("invoice.kind"), m_invoiceKind},
        {QStringLiteral("invoice.date"), ZarnFormat::date(m_invoiceDate)},
        {QStringLiteral("invoice.due"), editorDateText(m_dueDate)},
        {QStringLiteral("invoice.performance"), m_performance},
        {QStringLiteral("invoice.discountKind"), m_discountKind},
        {QStringLiteral("invoice.discount"), m_discount},
        {QStringLiteral("invoice.previous"), m_previous},
        {QStringLiteral("invoice.vat"), m_vat},
        {QStringLiteral("invoice.skontoKind"), m_skontoKind},
        {QStringLiteral("invoice.skonto"), m_skonto},
        {QStringLiteral("invoice.skontoDue"), editorDateText(m_skontoDue)},
        {QStringLiteral("invoice.skontoUsed"), flag(m_skontoUsed)},
    };
    for (int i = 0; i < m_deductions.size(); ++i) {
        const InvoiceEditorDeduction& row = m_deductions[i];
        // The number in the key is the row's current position, counted from 0, as in
        // "invoice.deduction.0.label". Removing a row shifts the keys of the rows after it.
        const QString prefix = editorDeductionPrefix + QString::number(i) + QLatin1Char('.');
        list.append({prefix + QStringLiteral("label"), row.label});
        list.append({prefix + QStringLiteral("kind"), row.kind});
        list.append({prefix + QStringLiteral("rate"), row.rate});
        list.append({prefix + QStringLiteral("basis"), row.basis});
        // The custom base is listed only while the basis uses it. Its text is kept in the row when
        // the basis changes, so it reappears when "custom" is chosen again.
        if (row.basis == u"custom")
            list.append({prefix + QStringLiteral("customBase"), row.customBase});
    }
    list.append({QStringLiteral("invoice.asStandard"), flag(m_asStandard)});
    list.append({QStringLiteral("invoice.note"), m_note});
    return list;
}

void InvoiceEditorState::requireEditable() const
{
    if (m_readOnly)
        throw ZarnError(QStringLiteral("Die Rechnung ist revisionssicher gesperrt und lässt sich hier nicht ändern."));
}

// The returned reference points into the list and must not be held across adding or removing a
// deduction.
InvoiceEditorDeduction& InvoiceEditorState::deductionAt(int index)
{
    if (index < 0 || index >= m_deductions.size())
        throw ZarnError(QStringLiteral("Es gibt keinen Abzug %1.").arg(index));
    return m_deductions[index];
}

// Kinds, flags, dates and the deduction basis are checked before they are assigned, so a refused
// text leaves the old value in place. Amounts, rates and names are stored exactly as typed, and
// val() interprets the numbers later.
void InvoiceEditorState::set(const QString& key, const QString& text)
{
    requireEditable();
    if (key == u"invoice.number")
        m_invoiceNo = text;
    else if (key == u"invoice.kind")
        m_invoiceKind = text;
    else if (key == u"invoice.date")
        m_invoiceDate = *editorTypedDate(key, text, false);
    else if (key == u"invoice.due")
        m_dueDate = editorTypedDate(key, text, true);
    else if (key == u"invoice.performance")
        m_performance = text;
    else if (key == u"invoice.discountKind")
        m_discountKind = editorKindChoice(key, text);
    else if (key == u"invoice.discount")
        m_discount = text;
    else if (key == u"invoice.vat")
        m_vat = text;
    else if (key == u"invoice.skontoKind")
        m_skontoKind = editorKindChoice(key, text);
    else if (key == u"invoice.skonto")
        m_skonto = text;
    else if (key == u"invoice.skontoDue")
        m_skontoDue = editorTypedDate(key, text, true);
    else if (key == u"invoice.skontoUsed")
        m_skontoUsed = editorFlagChoice(key, text);
    else if (key == u"invoice.asStandard")
        m_asStandard = editorFlagChoice(key, text);
    else if (key == u"invoice.note")
        m_note = text;
    else if (key.startsWith(editorDeductionPrefix)) {
        // "invoice.deduction.1.rate" leaves "1.rate" after the prefix, which splits into index 1
        // and field "rate".
        const QStringList parts = key.mid(editorDeductionPrefix.size()).split(QLatin1Char('.'));
        bool ok = false;
        const int index = parts.value(0).toInt(&ok);
        // The part count has to be checked before parts[1] is read: "invoice.deduction.1" yields a
        // single part and is refused here. A numeric index outside the list passes this test and
        // is refused by deductionAt().
        if (parts.size() != 2 || !ok)
            throw ZarnError(QStringLiteral("Unbekanntes Feld „%1“.").arg(key));
        InvoiceEditorDeduction& row = deductionAt(index);
        const QString& field = parts[1];
        if (field == u"label")
            row.label = text;
        else if (field == u"kind")
            row.kind = editorKindChoice(key, text);
        else if (field == u"rate")
            row.rate = text;
        else if (field == u"basis") {
            // The basis is checked here because calculation() hands the code on to the basis
            // parser and saveArguments() stores it as it stands.
            if (text != editorAfterDiscount && text != u"performance_net" && text != u"custom")
                throw ZarnError(
                    QStringLiteral("„%1“ erwartet „after_discount“, „performance_net“ oder „custom“.").arg(key));
            row.basis = text;
        } else if (field == u"customBase")
            row.customBase = text;
        else
            throw ZarnError(QStringLiteral("Unbekanntes Feld „%1“.").arg(key));
    } else
        throw ZarnError(QStringLiteral("Unbekanntes Feld „%1“.").arg(key));
}

void InvoiceEditorState::addDeduction(const QString& categoryCode)
{
    requireEditable();
    const std::optional<InvoiceDeductionCategory> entry = category(categoryCode);
    if (!entry)
        throw ZarnError(QStringLiteral("Unbekannte Abzugsart „%1“.").arg(categoryCode));
    // The new row starts with the category's label and kind, a blank rate and the basis after
    // discount. Nothing stops a second deduction of the same category.
    m_deductions.append({entry->code, entry->label, entry->kind, {}, editorAfterDiscount, {}});
}

void InvoiceEditorState::removeDeduction(int index)
{
    requireEditable();
    // Called for its range check alone: it throws on a bad index before removeAt() is reached.
    deductionAt(index);
    m_deductions.removeAt(index);
}

// Converts the current texts into the calculator's input. It does not check the lock, so a locked
// invoice can still be shown with its results.
InvoiceCalculationResult InvoiceEditorState::calculation() const
{
    InvoiceCalculationInput input;
    input.performanceNet = val(m_performance);
    input.discount = adjustment(m_discountKind, m_discount);
    input.previousNet = val(m_previous);
    input.vatPct = val(m_vat);
    input.skonto = adjustment(m_skontoKind, m_skonto);
    input.skontoApplied = m_skontoUsed;
    // Deductions are passed in list order, and deductionAmount() relies on the results having the
    // same positions. Empty category and basis codes get the same defaults as in saveArguments(),
    // so the shown result and the saved review agree.
    for (const InvoiceEditorDeduction& row : m_deductions)
        input.deductions.append(
            {row.category.isEmpty() ? editorDefaultCategory : row.category, row.label, adjustment(row.kind, row.rate),
             basisFrom(row.basis.isEmpty() ? editorAfterDiscount : row.basis), val(row.customBase)});
    return InvoiceCalculator::calculate(input);
}

double InvoiceEditorState::deductionAmount(int index) const
{
    const InvoiceCalculationResult result = calculation();
    // An index outside the results gives 0 instead of an error, unlike deductionAt().
    return index >= 0 && index < result.deductions.size() ? result.deductions[index].amount : 0.0;
}

std::optional<QString> InvoiceEditorState::overBillingNotice() const
{
    const ZarnDecimal excess =
        ZarnDecimal::fromDouble(calculation().approvedCumulative) - ZarnDecimal::fromDouble(m_orderValue);
    // The margin of half a cent keeps rounding remainders from raising the notice. Against an
    // order value of 10000, an approved sum of 10000.004 gives none, while 10000.01 reports an
    // excess of 0.01.
    if (!(excess > ZarnDecimal::fromText(QStringLiteral("0.005"))))
        return std::nullopt;
    return QStringLiteral("Überrechnung: Der kumulierte geprüfte Betrag liegt %1 über dem aktuellen Auftragswert.")
        .arg(ZarnFormat::money(excess.toDouble()));
}

// Builds the lines in display order, from the performance through the net amounts to the gross,
// followed by the Skonto box. Deducted amounts are shown as negative values.
QList<InvoiceSummaryLine> InvoiceEditorState::summary() const
{
    using Tone = InvoiceSummaryLine::Tone;
    const InvoiceCalculationResult result = calculation();
    const ZarnDecimal approved = ZarnDecimal::fromDouble(result.approvedCumulative);
    const ZarnDecimal orderValue = ZarnDecimal::fromDouble(m_orderValue);
    // The remaining order never goes below 0. With an order value of 10000 and 12000 approved it
    // shows 0, and the red tone marks the excess.
    const ZarnDecimal remaining = (orderValue - approved).atLeastZero();
    QList<InvoiceSummaryLine> lines{
        summaryLine(QStringLiteral("Leistungsstand netto"), val(m_performance)),
        summaryLine(QStringLiteral("Nachlass"), negated(result.discountAmount), Tone::orange),
        summaryLine(QStringLiteral("Abzüge / Umlagen"), negated(result.deductionsTotal), Tone::orange),
        summaryRule(),
        summaryLine(QStringLiteral("Geprüft kumuliert netto"), result.approvedCumulative, Tone::plain, true),
        summaryLine(QStringLiteral("Bereits verrechnet netto"), negated(val(m_previous))),
        summaryRule(),
        summaryLine(QStringLiteral("Diese Rechnung netto"), result.currentNet, Tone::plain, true),
        summaryLine(QStringLiteral("Restauftrag nach dieser Rechnung"), remaining.toDouble(),
                    approved > orderValue ? Tone::red : Tone::green, true),
    };
    // The notice is placed right below the remaining order, and the line is left out when there is
    // no over-billing.
    if (const std::optional<QString> notice = overBillingNotice())
        lines.append({InvoiceSummaryLine::Kind::notice, *notice, std::nullopt, Tone::red, true, false});
    lines.append(summaryLine(QStringLiteral("Umsatzsteuer"), result.vatAmount));
    lines.append(summaryRule());
    lines.append(summaryLine(QStringLiteral("Rechnung brutto"), result.grossAmount, Tone::blue, true));
    // This is the payment possible if Skonto is taken, shown whether or not it is marked as used:
    // 1200 gross with 36 Skonto gives 1164. The payable amount below comes from the calculator,
    // which is given that flag.
    const ZarnDecimal withSkonto =
        (ZarnDecimal::fromDouble(result.grossAmount) - ZarnDecimal::fromDouble(result.skontoAmount)).atLeastZero();
    QList<InvoiceSummaryLine> box{
        summaryLine(QStringLiteral("Skonto"), negated(result.skontoAmount), Tone::green),
        summaryLine(QStringLiteral("Möglicher Zahlbetrag bei Skonto"), withSkonto.toDouble(), Tone::green),
        summaryLine(m_skontoUsed ? QStringLiteral("Gespeicherter Zahlbetrag mit Skonto")
                                 : QStringLiteral("Gespeicherter Zahlbetrag ohne Skonto"),
                    result.payableGross, Tone::green, true),
    };
    if (m_skontoDue)
        box.append({InvoiceSummaryLine::Kind::caption,
                    QStringLiteral("bei Zahlung bis ") + ZarnFormat::date(*m_skontoDue), std::nullopt, Tone::green,
                    false, false});
    // The mark is set in one place after the optional due date line has been added, so that line
    // belongs to the box too.
    for (InvoiceSummaryLine& entry : box) {
        entry.skontoBox = true;
        lines.append(entry);
    }
    return lines;
}

QStringList InvoiceEditorState::buttons() const
{
    // A locked invoice offers only closing, in line with the mutating methods, which would throw.
    if (m_readOnly)
        return {QStringLiteral("Schließen")};
    return {QStringLiteral("Abbrechen"), QStringLiteral("Rechnungsprüfung speichern")};
}

// Collects the typed inputs as numbers and trimmed texts. The previously billed sum and the order
// figures are left out, since they come from the contract chain and not from this review.
InvoiceEditorSave InvoiceEditorState::saveArguments() const
{
    InvoiceEditorSave save;
    save.invoiceId = m_invoiceId;
    save.asStandard = m_asStandard;
    AvaInvoiceAccounting& values = save.accounting;
    values.invoiceNo = m_invoiceNo.trimmed();
    values.invoiceType = m_invoiceKind;
    values.invoiceDate = m_invoiceDate;
    values.dueDate = m_dueDate;
    values.performanceNet = val(m_performance);
    values.discountType = m_discountKind;
    values.discountValue = val(m_discount);
    values.vatPct = val(m_vat);
    values.skontoType = m_skontoKind;
    values.skontoValue = val(m_skonto);
    values.skontoApplied = m_skontoUsed;
    values.skontoDueDate = m_skontoDue;
    values.note = m_note.trimmed();
    for (const InvoiceEditorDeduction& row : m_deductions) {
        // The label is trimmed before the empty test, so a label of spaces is also saved as
        // "Abzug".
        const QString label = row.label.trimmed();
        // These keys are the ones editorStoredDeduction() reads, so a saved deduction opens again
        // with the same values. Renaming one here without the other would make the value fall back
        // to its default on the next opening.
        values.deductions.append(QVariantMap{
            {QStringLiteral("category"), row.category.isEmpty() ? editorDefaultCategory : row.category},
            {QStringLiteral("label"), label.isEmpty() ? editorDefaultLabel : label},
            {QStringLiteral("calc_type"), row.kind.isEmpty() ? editorPercent : row.kind},
            {QStringLiteral("rate"), val(row.rate)},
            {QStringLiteral("basis"), row.basis.isEmpty() ? editorAfterDiscount : row.basis},
            {QStringLiteral("custom_base"), val(row.customBase)},
        });
    }
    return save;
}
