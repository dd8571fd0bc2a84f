#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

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

// The navigation's entry of a tender: code, a blank and the title, trimmed.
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
// `award_code` + " · " + bidder + " · " + money of `total_amount`.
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

} // namespace AvaPageRules
