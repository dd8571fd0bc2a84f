#pragma once

#include "core/ava/invoice_approval.h"
#include "core/data/zarn_row.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

// The rules of the AVA page without widgets: its stage table, the standard profiles with their
// labels and the value helpers every stage shares.
class InvoiceApprovalState;

namespace AvaPageRules {

// One stage of the navigation: the title it shows, the group it stands under, its icon, and
// whether it works on one tender chosen in the tender picker.
struct Stage {
    int index = 0;
    QString title;
    QString group;
    QString icon;
    bool picker = false;
};

inline constexpr int stageCount = 11;
inline constexpr int lvStage = 0;
inline constexpr int libraryStage = 1;
inline constexpr int tenderingStage = 2;
inline constexpr int offersStage = 3;
inline constexpr int priceComparisonStage = 5;
inline constexpr int offerCheckStage = 4;
inline constexpr int awardStage = 6;
inline constexpr int contractsStage = 7;

// The eleven stages in index order.
const QList<Stage>& stages();
// Their titles, in index order.
const QStringList& stageTitles();
// The group headings, in order.
const QStringList& groups();

// Standard profile code and label, one per norm profile in the order of the norm table.
const QList<std::pair<QString, QString>>& profiles();
// The code's label; an unknown code itself; none the empty text.
QString profileLabel(const std::optional<QString>& code);

// The project's default VAT percentage by its country code (any case): AT 20, DE 19, CH and LI
// 8.1, anything else and none 0.
double invoiceDefaultVatPct(const std::optional<QString>& countryCode);

// The amount in the currency; a missing amount counts as 0 (never the dash).
QString money(std::optional<double> amount);

// The classification system the master cost item picker shows for an LV's standard profile.
QString classificationSystemForProfile(const std::optional<QString>& profileCode);

// The tender a picker stage works on: the empty text without tenders, the chosen one while it is
// listed, else the first (the newest).
QString stageTenderValue(const ZarnRows& tenders, const std::optional<QString>& stageTenderId);

// The navigation's entry of a tender: code, a blank and the title, trimmed; a code that only repeats
// the tender's id is left out, and nothing left reads "ohne Nummer".
QString navTenderLabel(const ZarnRow& tender);
// The tender picker's entry: code, " · " and the title.
QString pickerTenderLabel(const ZarnRow& tender);
// The listed row with the columns of the freshly read one laid over it (the listed row alone
// when the tender was not found).
ZarnRow mergedTender(const ZarnRow& listed, const std::optional<ZarnRow>& fresh);

// The date label of the execution stages: the value's text read as an ISO 8601 date or date-time,
// a UTC time turned into local time first, as DD.MM.YYYY (the year unpadded); an absent value or
// a text that is no date gives "nicht festgelegt".
QString executionDateLabel(const QVariant& value);

// The kinds of file an invoice document may be ("pdf", "png", "jpg", "jpeg").
const QStringList& invoiceDocumentExtensions();
// Whether a stored document path may be opened: not empty and ending in one of those kinds (any
// case). A path from the database or a cloud peer that names anything else would start a program.
bool isInvoiceDocumentPath(const QString& path);

// The payment of an invoice row of the execution list (missing numbers read as 0). The full
// payable amount: "payable_gross" when above 0, else "gross_amount" when above 0, else "amount".
double invoiceFullPayable(const ZarnRow& invoice);
// What a full payment pays: "gross_amount" less "skonto_amount", kept between 0 and the gross,
// while the skonto is used; the gross otherwise.
double invoiceFullPaymentAmount(const ZarnRow& invoice, bool skonto);
// The partial payment dialog's lead "Zahlbetrag der Rechnung: <Betrag>" and its prefill, the
// paid amount with two decimals, a decimal comma and no thousands separator ("1250,00").
QString partialPaymentLead(const ZarnRow& invoice);
QString partialPaymentPrefill(const ZarnRow& invoice);
// The total paid so far that the text gives: none when it is no number, 0 or less, or not below
// the full payable amount.
std::optional<double> partialPaymentTotal(const ZarnRow& invoice, const QString& text);
inline const QString partialPaymentRefusal =
    QStringLiteral("Die Teilzahlung muss größer als 0 und kleiner als der vollständige Zahlbetrag sein.");
// Whether the full payment dialog offers the skonto ("skonto_amount" above 0), whether its box is
// ticked at first ("skonto_applied" 1), and its line "Zahlbetrag <Betrag> · Frist <Datum>" ("nicht
// festgelegt" without a skonto due date).
bool invoiceOffersSkonto(const ZarnRow& invoice);
bool invoiceSkontoAtFirst(const ZarnRow& invoice);
QString fullPaymentLine(const ZarnRow& invoice, bool skonto);

// The message of the first approval stage a status change to `target` still lacks: stages 1
// and 2 before "approved", stage 3 before "partially_paid" and "paid"; none when every needed
// stage is done or the target needs none.
std::optional<QString> invoiceStatusStageMessage(const QString& target, const InvoiceApprovalState& approvals);

// The award and contracts stages: the contract status labels, the award box, the contracts'
// badge and entries, the awards still without a contract and the confirmations.
// "Aktiv", "Abgeschlossen", "Gekündigt" for "active", "completed", "terminated"; any other value as it is.
QString contractStatusLabel(const QString& status);
// The award's `award_code`; "ohne Nummer" when it is empty or only repeats the award's id (the key
// `idKey` of the row: "id" of an award, "award_id" of a contract).
QString awardCode(const ZarnRow& row, const QString& idKey);
// The award code + " · " + bidder + " · " + money of `total_amount`.
QString awardLine(const ZarnRow& award);
// "Begründung: " + the note; none when the note is blank after trimming.
std::optional<QString> awardReason(const ZarnRow& award);
// "1 Auftrag · 1.900,00 €", "2 Aufträge · …", "0 Aufträge · 0,00 €".
QString contractsBadge(const ZarnRows& contracts);
// `contract_code` + " · " + bidder, and `award_code` + " · " + tender title + " · " + status label.
QString contractTitle(const ZarnRow& contract);
QString contractLine(const ZarnRow& contract);
// Whether a contract of the list refers to the award.
bool awardHasContract(const ZarnRow& award, const ZarnRows& contracts);
// The awards no contract refers to, in their order.
ZarnRows awardsWithoutContract(const ZarnRows& awards, const ZarnRows& contracts);
// A confirmation's title, text and confirming button.
struct AvaQuestionText {
    QString title;
    QString text;
    QString confirm;
};

// The confirmations: "Vergabe bestätigen" for an offer row, "Auftrag erstellen" for an award row.
AvaQuestionText awardQuestion(const ZarnRow& offer);
AvaQuestionText contractQuestion(const ZarnRow& award);
inline const QString awardRefusal =
    QStringLiteral("Vergabe nicht möglich: Für die bestehende Vergabe gibt es bereits einen Auftrag.");
inline const QString awardStored = QStringLiteral("Vergabe gespeichert und ins Controlling übernommen.");
inline const QString contractStored =
    QStringLiteral("Auftrag erstellt und als eigener Kostenstand ins Controlling übernommen.");

// The LV list: the status of a tender with its label and tone, the profile of a new LV and the
// figures of the list's tiles.
enum class TenderTone { neutral, info, success, critical };
// "Entwurf" for "draft" and an empty status; an unknown status is shown as it is.
QString tenderStatusLabel(const QString& status);
TenderTone tenderTone(const QString& status);
// The standard profile of a new LV by the project's country code (upper-cased first): AT, DE, CH
// and LI their profiles, anything else and none "ZARNOVA".
QString avaProfileForCountry(const std::optional<QString>& countryCode);

// The four tiles above the LV list.
struct LvListFigures {
    qint64 count = 0;
    double calculationTotal = 0;
    qint64 published = 0;
    // "awarded" and "contracted".
    qint64 awarded = 0;
};
LvListFigures lvListFigures(const ZarnRows& tenders);

// The offers stage: an offer's status label, its entry's second line and the start text of the
// price and discount fields.
// "Entwurf" for "draft", an empty and a missing status; an unknown status is shown as it is.
QString offerStatusLabel(const QString& status);
// "Nachlass " + the discount with 2 decimals (missing as 0) + " · " + the status label.
QString offerLine(const ZarnRow& offer);
// The value with exactly 2 decimals and a decimal comma, without grouping ("1234,50"; none as 0).
QString offerNumberText(std::optional<double> value);
// The offer in focus: the selected one, the first (the cheapest) when none is selected, -1 when
// the list is empty or no offer has the selected id.
int focusedOffer(const ZarnRows& offers, const std::optional<QString>& selectedOfferId);
// The quantity in its plain form: decimal point, no grouping, 0 when empty.
QString plainQuantity(std::optional<double> quantity);

// ---- The execution stages 8 to 10: change orders ("change"), dayworks ("daywork") and
// invoices ("invoice").
inline constexpr int changeStage = 8;
inline constexpr int dayworkStage = 9;
inline constexpr int invoiceStage = 10;

// A kind with its stage, its label (heading, and the new entry dialog's), its add button, its
// explanatory line and its table's empty text.
struct ExecutionKind {
    QString kind;
    int stage = 0;
    QString label;
    QString addLabel;
    QString explanation;
};
// The kind of stage 8, 9 or 10; none for the other stages.
std::optional<ExecutionKind> executionKindOfStage(int stage);
// "Noch keine " + label + " vorhanden."
QString executionEmptyText(const QString& label);

// "gross_amount" when above 0, else "amount" (missing values as 0).
double executionGross(const ZarnRow& entry);
// The due date parses as a date before `today`, and the status is neither "paid" nor "cancelled".
bool executionOverdue(const ZarnRow& entry, const QDate& today);
// An invoice's second line: the trimmed type ("Rechnung" when empty), a blank and the trimmed
// number when it has one; empty when both are empty.
QString executionSubline(const ZarnRow& entry);
// "contract_code" and "bidder_name" (trimmed, each only when not empty) joined by " · "; "–"
// when both are empty.
QString executionContract(const ZarnRow& entry);
// "–" when "due_date" is no date, else its date label.
QString executionDueText(const ZarnRow& entry);

// One line of an execution list as shown, from its entry row, the approval map (invoices) and
// the damage link set (change orders). Two lines are equal when their rows, approval decisions
// and link flag are.
struct ExecutionLine {
    QString id;
    QString code;
    QString title;
    QString subline;
    QString contract;
    QString due;
    bool overdue = false;
    double net = 0;
    double gross = 0;
    // The shown status: a value outside the kind's values as its first.
    QString status;
    bool linked = false;
    // None while the invoice has no decision (shown as the state without decisions).
    std::optional<InvoiceApprovalState> approval;
    // The ids of the approval decisions, in order (decisions are only added).
    QString approvalKey;
    ZarnRow row;

    bool cancelled() const;
    bool operator==(const ExecutionLine& other) const
    {
        return linked == other.linked && approvalKey == other.approvalKey && row == other.row;
    }
};
ExecutionLine executionLine(const QString& kind, const ZarnRow& entry,
                            const QMap<QString, InvoiceApprovalState>& approvals, const QSet<QString>& linked,
                            const QDate& today);
std::vector<ExecutionLine> executionLines(const QString& kind, const ZarnRows& entries,
                                          const QMap<QString, InvoiceApprovalState>& approvals,
                                          const QSet<QString>& linked, const QDate& today);

// The sums of the total tiles: cancelled and rejected entries count in `count` only.
struct ExecutionTotals {
    qint64 count = 0;
    // "approved" and "paid" ("partially_paid" is not in it).
    double releasedNet = 0;
    double net = 0;
    double gross = 0;
};
ExecutionTotals executionTotals(const std::vector<ExecutionLine>& lines);
// One total tile: its label, value and whether it is emphasised.
struct ExecutionTile {
    QString label;
    double value = 0;
    bool emphasised = false;
};
// "Freigegeben/bezahlt netto" (invoices) or "Freigegeben netto", "Summe netto" (emphasised for
// change orders and dayworks), for invoices "Summe brutto" (emphasised).
QList<ExecutionTile> executionTiles(const QString& kind, const ExecutionTotals& totals);
// "1 Eintrag · Stornierte und abgelehnte zählen nicht", else "<n> Einträge · …".
QString executionFooter(qint64 count);

// The new entry dialog, which makes one entry of the kind: its title ("Nachtrag anlegen",
// "Regie anlegen", "Rechnung anlegen"), the title field's label ("Bezeichnung Rechnung"), the
// amount field's ("Leistungsstand netto <Währung>" for invoices, "Betrag <Währung>" otherwise).
QString executionEntryDialogTitle(const QString& kind);
QString executionEntryTitleLabel(const QString& kind);
QString executionEntryAmountLabel(const QString& kind);
// What keeps the dialog open on "Speichern": no cost position, "Bitte eine Kostenposition
// zuordnen."; an amount that gives no number, "Bitte einen gültigen Betrag eingeben.".
std::optional<QString> executionEntryRefusal(bool hasCostItem, const QString& amountText);
// The stored title: the trimmed typed one, the stage label when that is empty.
QString executionEntryTitle(const QString& typed, const QString& label);

} // namespace AvaPageRules
