#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The chooser of a cost position the dialog is given: it lets the user choose one and hands its
// row (with "zarn_id", "display_code" and "display_title") to `picked`, none when cancelled.
using ExecutionCostPicker = std::function<void(std::function<void(std::optional<ZarnRow> row)> picked)>;

// What the new entry dialog is opened with: the kind ("change", "daywork" or "invoice"), the
// stage label ("Nachträge", "Regie", "Rechnungen"), the project's contracts (newest first, with
// "id", "contract_code" and "bidder_name") and the page's cost position picker.
struct ExecutionEntryRequest {
    QString kind;
    QString label;
    ZarnRows contracts;
    ExecutionCostPicker pick;
};

// What it gave on "Speichern": the chosen contract, the texts as typed, for invoices the dates
// (the invoice date at first the moment the dialog opened, local; a picked day is its local
// midnight) and the chosen document's path, and the chosen cost position's row.
struct ExecutionEntryInput {
    QString contractId;
    QString title;
    QString amountText;
    QString invoiceNo;
    ZarnDateTime invoiceDate;
    std::optional<ZarnDateTime> dueDate;
    std::optional<QString> documentPath;
    ZarnRow costItem;
};

namespace ExecutionEntryDialog {

// "<Label> anlegen", 560 wide, window-modal over `parent`: contract, title, amount, for invoices
// the number, the date tiles (1 January 2000 to 1 January 2100) and the document box (pdf, png,
// jpg, jpeg through `chooseFile`), then the cost position tile. "Speichern" without a cost
// position or with an amount that gives no number keeps the dialog open with its message;
// `answer` gets the input on "Speichern", none on "Abbrechen" or when it is dismissed.
using FileChooser = std::function<void(std::function<void(std::optional<QString> path)> chosen)>;
void ask(QWidget* parent, const ExecutionEntryRequest& request, FileChooser chooseFile,
         std::function<void(std::optional<ExecutionEntryInput>)> answer);

} // namespace ExecutionEntryDialog
