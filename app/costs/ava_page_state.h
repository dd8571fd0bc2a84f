#pragma once

#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_approval.h"
#include "core/data/zarn_row.h"
#include "costs/ava_standard_libraries.h"
#include "costs/lv_editor/lv_editor_inputs.h"

#include <QDate>
#include <QFlags>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class AvaPageHost;
struct InvoiceDetailsActions;
struct AvaNewLvAnswer;
struct ExecutionEntryInput;

// The project the AVA page works on.
struct AvaProject {
    QString id;
    QString number;
    QString name;
};

// What a change of the page state touched.
enum class AvaChange {
    stage = 0x1,
    openLv = 0x2,
    openLibrary = 0x4,
    reload = 0x8,
    selection = 0x10,
    country = 0x20,
};
Q_DECLARE_FLAGS(AvaChanges, AvaChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(AvaChanges)

// The state of the AVA page without widgets: the shown stage, the open LV and library, the
// choices of the stages and the reload counter, with the transitions of the navigation and the
// tender picker. Database work runs through the database worker; a result that arrives after
// the state is gone, or for an older reload counter, is dropped. One change signal tells the
// widgets what changed.
class AvaPageState : public QObject {
    Q_OBJECT
public:
    explicit AvaPageState(AvaProject project, QObject* parent = nullptr);

    const AvaProject& project() const { return m_project; }
    int stage() const { return m_stage; }
    const std::optional<ZarnRow>& openTender() const { return m_openTender; }
    const std::optional<QString>& editorAction() const { return m_editorAction; }
    const std::optional<ZarnRow>& openLibrary() const { return m_openLibrary; }
    const std::optional<ZarnRow>& selectedLibraryNode() const { return m_selectedLibraryNode; }
    int reloadCounter() const { return m_reloadCounter; }
    const std::optional<QString>& stageTenderId() const { return m_stageTenderId; }
    const std::optional<QString>& selectedOfferId() const { return m_selectedOfferId; }
    const std::optional<QString>& projectCountry() const { return m_projectCountry; }

    // Where questions, files and messages go; null: questions count as cancelled, messages
    // are only logged.
    void setHost(AvaPageHost* host) { m_host = host; }
    AvaPageHost* host() const { return m_host; }

    // The assets the standard books are installed from (the program's resources unless set).
    void setAssets(AvaStandardLibraries::AssetLoader assets) { m_assets = std::move(assets); }

    // The view starts: the project's country is read and missing standard books are installed.
    void start();
    // Installs the missing standard books on a task worker; raises the counter when it installed
    // one. Every error is swallowed.
    void installStandardLibraries();
    // The page is given new arguments: another project reads its country again; stage, open LV,
    // open library and the choices stay.
    void setProject(const AvaProject& project);
    // Reads the country code of the project's standards profile; errors are swallowed.
    void loadProjectCountry();

    // A tap on the entry of stage `index`: the LV editor closes, an open library stays only for
    // the library stage.
    void tapStage(int index);
    // A tap on a tender of the navigation's LV list: the tender gets its LV rows, is read afresh
    // and opens on the LV stage.
    void tapNavTender(const ZarnRow& listed);
    // Another tender chosen in a stage's picker: the selected offer is cleared, every list reloads.
    void chooseStageTender(const QString& tenderId);
    // The library opens on the library stage.
    void openLibraryDetail(const ZarnRow& library);
    // Back to the library list.
    void closeLibraryDetail();
    // A position of the open library is selected; other rows are not.
    void selectLibraryNode(const ZarnRow& node);
    // Asks, then takes the library out of the list; the list shows again.
    void deleteLibrary(const ZarnRow& library);
    // A library file chosen, read on a task worker, confirmed and stored; its detail opens.
    void importLibraryFile();
    // Reads and confirms the chosen file as importLibraryFile does after its file dialog.
    void importLibraryFrom(const QString& path);
    // Every shown list is read again.
    void raiseReload();

    // The project's tenders, newest first, delivered to `receiver` unless the reload counter has
    // moved on meanwhile.
    void tenders(QObject* receiver, std::function<void(ZarnRows)> loaded,
                 std::function<void(std::exception_ptr)> failed = {});
    // The active libraries, in the same way.
    void libraries(QObject* receiver, std::function<void(ZarnRows)> loaded,
                   std::function<void(std::exception_ptr)> failed = {});
    // The nodes of a library in their order, in the same way.
    void libraryNodes(QObject* receiver, const QString& libraryId, std::function<void(ZarnRows)> loaded,
                      std::function<void(std::exception_ptr)> failed = {});

    // The master cost item picker in the system of the open LV's profile ("ZARNOVA" without one).
    void pickMasterCostItem(const QString& initialSearch, std::function<void(std::optional<ZarnRow>)> picked);
    QString pickerSystem() const;

    // The follow-up actions of an invoice: each asks in its dialog (if it has one), calls one
    // operation of the store on the database worker, shows a refusal as its sentence alone in the
    // snack bar (on the red of failures) and raises the counter after success. A cancellation and a credit note then
    // write the audit protocol without opening it.
    void cancelInvoice(const ZarnRow& invoice);
    void createInvoiceCreditNote(const ZarnRow& invoice);
    // After success the review editor opens on the new correction invoice.
    void createInvoiceCorrection(const ZarnRow& invoice);
    // A chosen pdf, png, jpg or jpeg file becomes the invoice's new current document version (the
    // file stays where it is); a failure is reported as "Dokument hinzufügen fehlgeschlagen: …" (red).
    void addInvoiceDocument(const QString& invoiceId);
    // Opens the current version's file: "Noch kein Rechnungsdokument hinterlegt." without one, "Die
    // Rechnungsdatei wurde nicht gefunden." when its file is missing or is no pdf, png, jpg or jpeg.
    void openInvoiceDocument(const QString& invoiceId);
    // Payments, credit notes, audit events and snapshots in the history; its "Stornieren" starts
    // the reversal of that booking.
    void showInvoiceHistory(const QString& invoiceId);
    // A counter-booking of the payment row (its "id" and "amount").
    void reverseInvoicePayment(const QString& invoiceId, const ZarnRow& payment);
    // Writes the audit protocol on the database worker and, with `open`, opens it; the snack bar
    // says "Prüfprotokoll erstellt: <Pfad>" or "Prüfprotokoll konnte nicht erstellt werden: …".
    // `then` runs afterwards either way while the state lives.
    void generateInvoiceProtocol(const QString& invoiceId, bool open = true, std::function<void()> then = {});
    // The review editor's follow-up buttons for the invoice, each dropped once the state is gone.
    InvoiceDetailsActions invoiceFollowUpActions(const QString& invoiceId);

    // The status menu's choice of `target` for the invoice row (as the execution list gives it):
    // "cancelled" runs cancelInvoice; a missing approval stage shows its message and opens the
    // approval dialog; "partially_paid" and "paid" ask for the payment; then the store changes the
    // status, "approved" and "paid" write the audit protocol unopened, and the counter rises. A
    // refusal shows the store's sentence alone; the current status chosen again does nothing.
    void changeInvoiceStatus(const ZarnRow& row, const QString& target);
    // The approval dialog of an invoice row (its "id", "code", "title" and "bidder_name"); every
    // list reloads once a decision was recorded.
    void openInvoiceApproval(const ZarnRow& row);
    // The damage allocation dialog with the master cost item picker; every list reloads once an
    // allocation was attempted.
    void openDamageAllocation();
    // The project's notices.
    void openNotices();

    // ---- The LV list and the LV editor on stage 0.
    // A tap on a row of the LV list: the tender gets its LV rows, is read afresh and opens in the
    // LV editor; every list reloads.
    void openTenderRow(const ZarnRow& listed);
    // Asks for a new LV with the profile of the project's country and opens it.
    void newTenderDialog();
    // Creates the LV the dialog asked for (nothing for a blank name) and opens it.
    void createTender(const AvaNewLvAnswer& answer);
    // Reads an exchange file into a new LV, or into `target` in place of its rows; `done` runs once
    // the flow has ended, whichever way.
    void importTenderFile(const std::optional<ZarnRow>& target = std::nullopt, std::function<void()> done = {});
    // The same after the file dialog: reads the file on a task worker, checks, confirms and stores it.
    void importTenderFrom(const QString& path, const std::optional<ZarnRow>& target, std::function<void()> done = {});
    // Asks, then deletes the LV; an editor open on it closes.
    void deleteTender(const ZarnRow& tender);
    // The LV editor's back button: the list shows again.
    void closeEditor();
    // The editor switched the LV's norm: the profile is stored, a mask the profile does not allow
    // becomes its default mask, and a new editor opens on the LV.
    void changeTenderProfile(const ZarnRow& tender, const QString& profileCode, std::function<void()> done);
    // The offer import the editor started has ended: the offers stage shows.
    void offerImportEnded();
    // What the LV editor of the open tender is given: the tender, the project, the default VAT,
    // the profiles and the six callbacks into this state.
    LvEditorInputs editorInputs(const ZarnRow& tender);
    // The review editor of the invoice with that id; every list reloads once its review was saved.
    void editInvoiceDetails(const QString& invoiceId);

    // ---- The offers stage and the price comparison.
    // Tapping an offer's entry puts it in focus.
    void selectOffer(const QString& offerId);
    // The tender's offers, the cheapest first; an offer's items in LV order; delivered as tenders()
    // delivers.
    void offers(QObject* receiver, const QString& tenderId, std::function<void(ZarnRows)> loaded,
                std::function<void(std::exception_ptr)> failed = {});
    void offerItems(QObject* receiver, const QString& offerId, std::function<void(ZarnRows)> loaded,
                    std::function<void(std::exception_ptr)> failed = {});
    // "Angebot erfassen" over the project's participants and the directory's firms, then
    // createOffer; `done` runs once the flow has ended, whichever way.
    void createOfferDialog(const QString& tenderId, std::function<void()> done = {});
    // Records an offer of the bidder (trimmed; nothing for a blank name) with the calculation
    // prices; it comes into focus and every list reloads. A refusal shows "Angebot konnte nicht
    // angelegt werden: <Meldung>".
    void createOffer(const QString& tenderId, const QString& bidderName, std::function<void()> done = {});
    // The unit price dialog of an offer item row, then setOfferItemPrice.
    void editOfferItem(const ZarnRow& item, std::function<void()> done = {});
    void setOfferItemPrice(const QString& itemId, double unitPrice, std::function<void()> done = {});
    // The discount dialog of an offer row, then setOfferDiscount (stored as entered).
    void editOfferDiscount(const ZarnRow& offer, std::function<void()> done = {});
    void setOfferDiscount(const QString& offerId, double percent, std::function<void()> done = {});
    // "Angebot einlesen": the listed tender with its stored row laid over it opens in the LV editor
    // with the action "offer"; the action is cleared after the next turn of the event loop, so the
    // editor's offer import starts once.
    void importOffer(const ZarnRow& listed);

    // ---- The award and the contracts.
    // Awarding an offer row of the award stage: a tender whose award already has a contract is
    // refused ("Vergabe nicht möglich: …") before the store is asked; else "Vergabe bestätigen",
    // the store's award, "Vergabe gespeichert …" for 4 s and every list reloads. A failure of the
    // store is reported as "Vergabe fehlgeschlagen: …" and changes nothing. `done` runs once the
    // flow has ended, whichever way.
    void awardOffer(const ZarnRow& offer, std::function<void()> done = {});
    // "Auftrag erstellen" for an award row, then the store's contract (the existing one when the
    // award has one), "Auftrag erstellt …" for 4 s and every list reloads; a failure is reported
    // as "Auftrag erstellen fehlgeschlagen: …".
    void createContractFromAward(const ZarnRow& award, std::function<void()> done = {});
    // ---- The execution stages 8 to 10 (change orders, dayworks, invoices).
    // The approval decisions of the project's invoices (those with at least one), replaced with
    // every load of the invoice list.
    const QMap<QString, InvoiceApprovalState>& approvalStates() const { return m_approvalStates; }
    // The change orders on either side of a damage allocation, replaced with every load of the
    // change order list.
    const QSet<QString>& damageLinkedChangeIds() const { return m_damageLinkedChangeIds; }
    // The project's entries of the kind, newest first, with the approval map (invoices) or the
    // damage link set (change orders) read in the same database job; both replace the page's
    // just before the entries are delivered as tenders() delivers them.
    void executionEntries(QObject* receiver, const QString& kind, std::function<void(ZarnRows)> loaded,
                          std::function<void(std::exception_ptr)> failed = {});
    // The same list as the stage shows it: its lines built in the same database job, for `today`.
    void executionLines(QObject* receiver, const QString& kind, const QDate& today,
                        std::function<void(std::vector<AvaPageRules::ExecutionLine>)> loaded,
                        std::function<void(std::exception_ptr)> failed = {});
    // The status menu's choice for an entry row: invoices go to changeInvoiceStatus; change orders
    // and dayworks are stored (linked change orders follow) and the counter rises. The shown
    // status chosen again does nothing; a failure is reported as "Status ändern fehlgeschlagen: …".
    void changeExecutionStatus(const QString& kind, const ZarnRow& row, const QString& status);
    // The add button of a stage: the project's contracts are read ("Zuerst muss ein Auftrag
    // vorhanden sein." for 4 s without one, and no dialog), the new entry dialog asks, then
    // saveExecutionEntry.
    void createExecutionEntry(const QString& kind, const QString& label);
    // Stores the entry the dialog gave (nothing without a cost position or a readable amount),
    // for an invoice then its document as version 1; the counter rises and an invoice's review
    // editor opens. Failures: "Eintrag anlegen fehlgeschlagen: …", and "Dokument hinzufügen
    // fehlgeschlagen: …" when only the document failed (the entry stays, the rest follows).
    void saveExecutionEntry(const QString& kind, const QString& label, const ExecutionEntryInput& input);

    // "<Aktion> fehlgeschlagen: <Meldung>" in the error log and the host's snack bar.
    void reportFailure(const QString& action, std::exception_ptr error) const;

signals:
    void changed(AvaChanges changes);

private:
    void change(AvaChanges changes, const std::function<void()>& apply);
    // The callbacks of a loader, dropped once the state is gone or the counter moved on.
    struct CurrentRows {
        std::function<void(ZarnRows)> loaded;
        std::function<void(std::exception_ptr)> failed;
    };
    CurrentRows whileCurrent(std::function<void(ZarnRows)> loaded,
                             std::function<void(std::exception_ptr)> failed) const;
    void confirmLibrary(const QString& fileName, const AvaImportResult& result);
    // Gives the tender its LV rows, reads it afresh and opens it on the LV stage; `raise` also
    // raises the reload counter.
    void openFreshTender(const ZarnRow& listed, bool raise);
    // The LV import after reading: the target's checks, the confirmation, the storing.
    void checkTenderImport(const QString& fileName, const QByteArray& bytes, const AvaImportResult& result,
                           const std::optional<ZarnRow>& target, std::function<void()> done);
    void confirmTenderImport(const QString& fileName, const QByteArray& bytes, const AvaImportResult& result,
                             const std::optional<ZarnRow>& target, std::function<void()> done);

    AvaProject m_project;
    AvaPageHost* m_host = nullptr;
    int m_stage = 0;
    std::optional<ZarnRow> m_openTender;
    std::optional<QString> m_editorAction;
    std::optional<ZarnRow> m_openLibrary;
    std::optional<ZarnRow> m_selectedLibraryNode;
    int m_reloadCounter = 0;
    std::optional<QString> m_stageTenderId;
    std::optional<QString> m_selectedOfferId;
    std::optional<QString> m_projectCountry;
    // Raised with each country load: an older load's answer is dropped.
    int m_countryLoad = 0;
    AvaStandardLibraries::AssetLoader m_assets = AvaStandardLibraries::resources();
    // The execution lists' approval map and link set, from the job that read the entries.
    void takeExecutionState(const QString& kind, const QMap<QString, InvoiceApprovalState>& approvals,
                            const QSet<QString>& links);
    // The execution stages' page state.
    QMap<QString, InvoiceApprovalState> m_approvalStates;
    QSet<QString> m_damageLinkedChangeIds;
};
