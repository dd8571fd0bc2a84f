#pragma once

#include "core/ava/ava_lv_import.h"
#include "core/ava/invoice_followup.h"
#include "core/ava/invoice_history.h"
#include "core/data/zarn_row.h"
#include "costs/ava_execution_entry_dialog.h"
#include "costs/controlling/damage_allocation_dialog.h"
#include "costs/controlling/invoice_approval_dialog.h"
#include "costs/invoice_payment_dialogs.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct InvoiceDetailsRequest;

// A question with a confirming button: the title, a line in bold (may be empty), the text, a line
// in small type (may be empty).
struct AvaQuestion {
    QString title;
    QString lead;
    QString text;
    QString note;
    QString confirmLabel;
    int width = 440;
};

// What the dialog "Neues Leistungsverzeichnis" gives back: the name, the chosen profile code and
// the description, as typed.
struct AvaNewLvAnswer {
    QString name;
    QString profileCode;
    QString description;
};

// A number dialog of the offers stage: its title, the field's label, suffix, start text and width.
struct AvaNumberQuestion {
    QString title;
    QString label;
    QString suffix;
    QString text;
    int width = 420;
};

// What the AVA page asks of the screen around it: questions, file choices, opened files, the
// master cost item picker and snack messages. The page's widgets answer with dialogs; a test or
// the probe answers by script, so every flow runs without a window.
class AvaPageHost {
public:
    virtual ~AvaPageHost() = default;

    // A short message in the snack bar.
    virtual void snack(const QString& text) = 0;
    // A message that stays `milliseconds` (a script: the text only).
    virtual void snackFor(const QString& text, int milliseconds)
    {
        Q_UNUSED(milliseconds);
        snack(text);
    }
    // A message with an action button; it stays until dismissed or used (a script: the text only).
    virtual void actionSnack(const QString& text, const QString&, std::function<void()>) { snack(text); }
    // A question; `answer(true)` when confirmed, `answer(false)` when cancelled.
    virtual void ask(const AvaQuestion& question, std::function<void(bool confirmed)> answer) = 0;
    // One file with one of the extensions (without dot) under the dialog's title; none when
    // nothing is chosen.
    virtual void chooseFile(const QString& title, const QStringList& extensions,
                            std::function<void(std::optional<QString> path)> chosen) = 0;
    // Opens the file in its default program.
    virtual void openFile(const QString& path) = 0;
    // The dialog of an invoice's follow-up action; `answer` gets what was typed, none when it was
    // cancelled (a host without a window: cancelled).
    virtual void askInvoiceFollowUp(const InvoiceFollowUpRequest&,
                                    std::function<void(std::optional<InvoiceFollowUpInput>)> answer)
    {
        answer(std::nullopt);
    }
    // The payment dialog of a status change; `answer` gets the input, none when it was cancelled
    // (a host without a window: cancelled).
    virtual void askInvoicePayment(const InvoicePaymentRequest&,
                                   std::function<void(std::optional<InvoicePaymentInput>)> answer)
    {
        answer(std::nullopt);
    }
    // An invoice's revision history; `closed` gets the booking whose "Stornieren" closed it, else
    // none. A host without a window shows nothing.
    virtual void showInvoiceHistory(const QList<InvoiceHistorySection>&, std::function<void(std::optional<ZarnRow>)>) {}
    // The master cost item picker over the classification system; none when cancelled.
    virtual void pickMasterCostItem(const QString& system, const QString& initialSearch,
                                    std::function<void(std::optional<ZarnRow> row)> picked) = 0;
    // The approval dialog of an invoice; `closed(true)` once a decision was recorded in it. A host
    // without a window opens nothing.
    virtual void approveInvoice(const InvoiceApprovalRequest&, std::function<void(bool decided)>) {}
    // A failure in the red of failures (a script: as any message).
    virtual void errorSnack(const QString& text) { snack(text); }
    // The damage allocation dialog with the page's chooser of a cost position; `done(true)` once
    // an allocation was attempted. A host without a window opens nothing.
    virtual void allocateDamage(const DamageProject&, DamageCostPicker, std::function<void(bool attempted)>) {}
    // The project's notices. A host without a window opens nothing.
    virtual void showNotices(const QString&) {}

    // The LV list's dialogs. A host without them cancels the questions and shows the messages
    // as snacks.
    // "Neues Leistungsverzeichnis" with the profile preselected; none when cancelled. The dialog
    // stays open while the name is blank.
    virtual void newTender(const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer)
    {
        Q_UNUSED(profileCode);
        answer(std::nullopt);
    }
    // A message under its title with the button "OK"; `selectable` lets the text be copied.
    virtual void inform(const QString& title, const QString& text, bool selectable)
    {
        Q_UNUSED(title);
        Q_UNUSED(selectable);
        snack(text);
    }
    // The confirmation of an LV file import; `answer(true)` on "Einlesen".
    virtual void confirmImport(const AvaLvImportSummary& summary, std::function<void(bool confirmed)> answer)
    {
        Q_UNUSED(summary);
        answer(false);
    }
    // Shows that `text` is under way until the returned call ends it (empty: nothing shown).
    virtual std::function<void()> busy(const QString& text)
    {
        Q_UNUSED(text);
        return {};
    }
    // The review editor of an invoice; `closed(true)` once its review was saved. A host without a
    // window opens nothing.
    virtual void editInvoiceDetails(const InvoiceDetailsRequest&, std::function<void(bool saved)>) {}
    // The offers stage's dialogs. A host without them cancels.
    // "Angebot erfassen" over the names offered for choice; the trimmed, not blank bidder name, or
    // none when cancelled. The dialog stays open while the name is blank.
    virtual void offerBidder(const QStringList& names, std::function<void(std::optional<QString>)> answer)
    {
        Q_UNUSED(names);
        answer(std::nullopt);
    }
    // A price or discount field; the number ZarnFormat::parseNumber reads, or none when cancelled.
    // The dialog stays open while the text gives no number.
    virtual void offerNumber(const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer)
    {
        Q_UNUSED(question);
        answer(std::nullopt);
    }
    // The execution stages' new entry dialog; `answer` gets what was given on "Speichern", none
    // when it was cancelled (a host without a window: cancelled).
    virtual void askExecutionEntry(const ExecutionEntryRequest& request,
                                   std::function<void(std::optional<ExecutionEntryInput>)> answer)
    {
        Q_UNUSED(request);
        answer(std::nullopt);
    }
};
