/*
 * Gives the cost pages their dialogs, file choice and short messages, all placed over one parent
 * widget. Most requests go straight to a dedicated dialog with the caller's callback moved along,
 * while the yes/no question and the busy display are put together here. Messages go through
 * replaceable callbacks: the special kinds fall back to the plain one, and without that the
 * message is dropped.
 */
#include "costs/ava_widget_host.h"

#include "core/ava/ava_page_rules.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/file_opener.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_progress_dialog.h"
#include "costs/ava_execution_entry_dialog.h"
#include "costs/ava_import_dialogs.h"
#include "costs/ava_new_lv_dialog.h"
#include "costs/ava_offer_dialogs.h"
#include "costs/controlling/invoice_details_editor.h"
#include "costs/controlling/notices_dialog.h"
#include "costs/invoice_followup_dialogs.h"
#include "costs/invoice_history_dialog.h"
#include "costs/master_cost_item_picker.h"

#include <QDialog>
#include <QPushButton>
#include <memory>

// Only the plain message callback is set here. The ones for action, error and timed messages are
// separate members, and while they are empty the fallbacks below apply.
AvaWidgetHost::AvaWidgetHost(QWidget* dialogParent, Snack snack) : m_parent(dialogParent), m_snack(std::move(snack)) {}

void AvaWidgetHost::actionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction)
{
    // Without an action callback the text is still shown, but the label and onAction are dropped,
    // so nothing important may depend on the action being offered.
    if (m_actionSnack)
        m_actionSnack(text, actionLabel, std::move(onAction));
    else
        snack(text);
}

void AvaWidgetHost::snack(const QString& text)
{
    if (m_snack)
        m_snack(text);
}

// Builds the question, with lead and note only if they have text, and passes the result to
// `answer` as true for confirm and false for any other way of closing. The answer may be empty.
void AvaWidgetHost::ask(const AvaQuestion& question, std::function<void(bool confirmed)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(m_parent, QStringLiteral("ava.ask"), QStringLiteral("help"),
                                                        zarn().accent.toQColor(), question.title, question.width);
    if (!question.lead.isEmpty())
        frame.addText(question.lead, QStringLiteral("ava.ask.lead"), QStringLiteral("font-weight: 700;"));
    frame.addText(question.text, QStringLiteral("ava.ask.text"));
    if (!question.note.isEmpty())
        frame.addText(question.note, QStringLiteral("ava.ask.note"), QStringLiteral("font-size: 11px;"));
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("ava.ask.cancel"), "text");
    QPushButton* confirm = frame.addButton(question.confirmLabel, QStringLiteral("ava.ask.confirm"), "filled");
    // The flag is shared because the reply is copied into the signal connection; a plain bool
    // would be copied too and each copy would count for itself. It is set before the answer is
    // called, so a second finish during the answer cannot reply again.
    auto answered = std::make_shared<bool>(false);
    auto reply = [answer = std::move(answer), answered](bool confirmed) {
        if (*answered)
            return;
        *answered = true;
        if (answer)
            answer(confirmed);
    };
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    // Both buttons only close the dialog; the reply hangs on finished alone. This also covers
    // Escape, which rejects the dialog and so gives false.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [reply](int result) mutable { reply(result == QDialog::Accepted); });
    frame.open();
}

// The chooser returns its result directly, so `chosen` runs before this method returns. An empty
// path is passed on as it is, and the caller must handle it.
void AvaWidgetHost::chooseFile(const QString& title, const QStringList& extensions,
                               std::function<void(std::optional<QString> path)> chosen)
{
    FileDialogRequest request;
    request.title = title;
    request.allowedExtensions = extensions;
    request.parent = m_parent;
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    if (chosen)
        chosen(path);
}

void AvaWidgetHost::openFile(const QString& path)
{
    FileOpener::open(path);
}

void AvaWidgetHost::askInvoiceFollowUp(const InvoiceFollowUpRequest& request,
                                       std::function<void(std::optional<InvoiceFollowUpInput>)> answer)
{
    InvoiceFollowUpDialogs::ask(m_parent, request, std::move(answer));
}

void AvaWidgetHost::askInvoicePayment(const InvoicePaymentRequest& request,
                                      std::function<void(std::optional<InvoicePaymentInput>)> answer)
{
    InvoicePaymentDialogs::ask(m_parent, request, std::move(answer));
}

void AvaWidgetHost::showInvoiceHistory(const QList<InvoiceHistorySection>& sections,
                                       std::function<void(std::optional<ZarnRow>)> closed)
{
    showInvoiceHistoryDialog(m_parent, sections, std::move(closed));
}

void AvaWidgetHost::pickMasterCostItem(const QString& system, const QString& initialSearch,
                                       std::function<void(std::optional<ZarnRow> row)> picked)
{
    MasterCostItemPicker::open(m_parent, system, initialSearch, std::move(picked));
}

void AvaWidgetHost::approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool decided)> closed)
{
    showInvoiceApprovalDialog(m_parent, request, std::move(closed));
}

// Falls back to the plain message, so an error text is still shown where no error callback is set.
void AvaWidgetHost::errorSnack(const QString& text)
{
    if (m_errorSnack)
        m_errorSnack(text);
    else
        snack(text);
}

void AvaWidgetHost::allocateDamage(const DamageProject& project, DamageCostPicker picker,
                                   std::function<void(bool attempted)> done)
{
    showDamageAllocationDialog(
        m_parent, project, std::move(picker),
        // Copies: the messages may come after the page and its host are gone.
        [plain = m_snack, red = m_errorSnack](const QString& text, bool error) {
            // Repeats the fallback of errorSnack() on the captured copies: an error goes to the
            // red callback if there is one, otherwise to the plain one, and a normal message
            // always goes to the plain one. Callbacks set on the host after this call are not seen
            // here.
            const Snack& show = error && red ? red : plain;
            if (show)
                show(text);
        },
        std::move(done));
}

void AvaWidgetHost::showNotices(const QString& projectId)
{
    showNoticesDialog(m_parent, projectId);
}
void AvaWidgetHost::newTender(const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer)
{
    NewLvDialog::open(m_parent, profileCode, std::move(answer));
}

void AvaWidgetHost::inform(const QString& title, const QString& text, bool selectable)
{
    AvaImportDialogs::inform(m_parent, title, text, selectable);
}

void AvaWidgetHost::confirmImport(const AvaLvImportSummary& summary, std::function<void(bool confirmed)> answer)
{
    AvaImportDialogs::confirm(m_parent, summary, std::move(answer));
}

// Opens a progress dialog and returns the function that ends it. The caller must keep that
// function and call it on every path, failures included, or the dialog stays open.
std::function<void()> AvaWidgetHost::busy(const QString& text)
{
    const QPointer<ZarnProgressDialog> dialog = new ZarnProgressDialog(m_parent, QStringLiteral("ava.reading"));
    dialog->setStatus(text);
    dialog->open();
    // The dialog refuses to be closed by the user: the action ends it.
    return [dialog] {
        // The guarded pointer turns null when the dialog is deleted, for instance together with
        // its parent. A late or repeated call then does nothing.
        if (!dialog)
            return;
        dialog->hide();
        dialog->deleteLater();
    };
}

// Without a callback for timed messages the duration is dropped and the plain message decides how
// long it shows.
void AvaWidgetHost::snackFor(const QString& text, int milliseconds)
{
    if (m_timedSnack)
        m_timedSnack(text, milliseconds);
    else
        snack(text);
}

// Hands the plain message callback to the editor itself, which may be empty here, as the check in
// snack() is bypassed.
void AvaWidgetHost::editInvoiceDetails(const InvoiceDetailsRequest& request, std::function<void(bool saved)> closed)
{
    InvoiceDetailsEditor::edit(m_parent, request, std::move(closed), m_snack);
}

void AvaWidgetHost::offerBidder(const QStringList& names, std::function<void(std::optional<QString>)> answer)
{
    AvaOfferDialogs::bidder(m_parent, names, std::move(answer));
}

void AvaWidgetHost::offerNumber(const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer)
{
    AvaOfferDialogs::number(m_parent, question, std::move(answer));
}

void AvaWidgetHost::askExecutionEntry(const ExecutionEntryRequest& request,
                                      std::function<void(std::optional<ExecutionEntryInput>)> answer)
{
    // The entry dialog gets file choice as a function and need not know the file service. The
    // function holds the parent rather than the host, so it does not depend on the host's
    // lifetime. It calls `chosen` unchecked, so the dialog has to pass a callable one.
    ExecutionEntryDialog::ask(
        m_parent, request,
        [parent = m_parent](std::function<void(std::optional<QString>)> chosen) {
            FileDialogRequest file;
            file.title = QStringLiteral("Dateien auswählen");
            file.allowedExtensions = AvaPageRules::invoiceDocumentExtensions();
            file.parent = parent;
            chosen(FileDialogService::instance()->pickFile(file));
        },
        std::move(answer));
}
