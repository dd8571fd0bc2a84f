#pragma once

#include "core/fees/fee_documents.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// Four fee agreements of the project as test material, with their ids and codes.
nlohmann::ordered_json probeSeedFee(const QString& projectId);

// fee editor: the agreement editor as the fee page opens it, driven by the options and read back.
nlohmann::ordered_json probeFeeEditor(const QStringList& arguments);

// A fee invoice of the agreement in that status (draft, sent, paid, cancelled), for the deletion rule.
nlohmann::ordered_json probeSeedFeeInvoice(const QString& agreementId, const QString& status);

// The invoice list's material: HA-01 with five invoices in the five states, `extra` more sent ones
// of this year, and incoming invoices approved, partially paid, paid and rejected.
nlohmann::ordered_json probeSeedFees(const QString& projectId, int extra);

// fee road offer|invoice: the page's document road with a scripted send answer.
nlohmann::ordered_json probeFeeRoad(const QStringList& arguments);
// fee invoice-action --id I pdf|sent|paid|cancel [--reason T]: the invoice list's menu entry.
nlohmann::ordered_json probeFeeInvoiceAction(const QStringList& arguments);

// fee time-view, time-dialog and bill-preview: the time tab, the time entry dialog and the invoice dialog.
nlohmann::ordered_json probeFeeTimeView(const QStringList& arguments);
nlohmann::ordered_json probeFeeTimeDialog(const QStringList& arguments);
nlohmann::ordered_json probeFeeBillPreview(const QStringList& arguments);
// The fee page's project of the stored row.
FeeProject probeFeeProject(const QString& projectId);

class ZarnToolArgs;

// fee invoices --project P [--now T]: the tab "Rechnungen" as shown (open items, rows, menus).
nlohmann::ordered_json probeFeeInvoices(const ZarnToolArgs& args);
// fee cards --project P [--shot <png>]: the tab "Honorare" as shown (each card's money line).
nlohmann::ordered_json probeFeeCards(const ZarnToolArgs& args);

// fee offer-pdf and fee invoice-pdf: the document written to the positional OUT.pdf.
nlohmann::ordered_json probeFeeOfferPdf(const ZarnToolArgs& args);
nlohmann::ordered_json probeFeeInvoicePdf(const ZarnToolArgs& args);
