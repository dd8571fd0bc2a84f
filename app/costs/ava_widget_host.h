/*
 * Declares the widget side of the AVA page's host interface. Questions return no value: the caller
 * hands over a callback and goes on when the answer is delivered there. Plain messages run through
 * callables supplied by the owner, one in the constructor and three more through setters, which
 * stay empty until set. Those three should be set before the page starts, as messages sent earlier
 * cannot reach them.
 */
#pragma once

#include "costs/ava_page_host.h"

#include <QPointer>
#include <QWidget>

// The AVA page's questions as the program's dialogs, its messages in the given snack bar.
class AvaWidgetHost : public AvaPageHost {
public:
    using Snack = std::function<void(const QString& text)>;
    using ActionSnack = std::function<void(const QString& text, const QString& actionLabel, std::function<void()>)>;

    // Dialogs open over `dialogParent`.
    AvaWidgetHost(QWidget* dialogParent, Snack snack);

    void snack(const QString& text) override;
    void actionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction) override;
    // Until this is called the member is an empty std::function, which throws
    // std::bad_function_call when invoked, so code that uses it must test it first. The same holds
    // for the other two setters.
    void setActionSnack(ActionSnack actionSnack) { m_actionSnack = std::move(actionSnack); }
    using TimedSnack = std::function<void(const QString& text, int milliseconds)>;
    void snackFor(const QString& text, int milliseconds) override;
    void setTimedSnack(TimedSnack timedSnack) { m_timedSnack = std::move(timedSnack); }
    void ask(const AvaQuestion& question, std::function<void(bool confirmed)> answer) override;
    void chooseFile(const QString& title, const QStringList& extensions,
                    std::function<void(std::optional<QString> path)> chosen) override;
    void openFile(const QString& path) override;
    void askInvoiceFollowUp(const InvoiceFollowUpRequest& request,
                            std::function<void(std::optional<InvoiceFollowUpInput>)> answer) override;
    void askInvoicePayment(const InvoicePaymentRequest& request,
                           std::function<void(std::optional<InvoicePaymentInput>)> answer) override;
    void showInvoiceHistory(const QList<InvoiceHistorySection>& sections,
                            std::function<void(std::optional<ZarnRow>)> closed) override;
    void pickMasterCostItem(const QString& system, const QString& initialSearch,
                            std::function<void(std::optional<ZarnRow> row)> picked) override;
    void approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool decided)> closed) override;
    void errorSnack(const QString& text) override;
    void setErrorSnack(Snack errorSnack) { m_errorSnack = std::move(errorSnack); }
    void allocateDamage(const DamageProject& project, DamageCostPicker picker,
                        std::function<void(bool attempted)> done) override;
    void showNotices(const QString& projectId) override;

    // The LV list's dialogs.
    void newTender(const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer) override;
    void inform(const QString& title, const QString& text, bool selectable) override;
    void confirmImport(const AvaLvImportSummary& summary, std::function<void(bool confirmed)> answer) override;
    // Unlike the questions, this hands a callable back to the caller. It is the only handle the
    // call gives, so it must be kept.
    std::function<void()> busy(const QString& text) override;
    void editInvoiceDetails(const InvoiceDetailsRequest& request, std::function<void(bool saved)> closed) override;
    // The offers stage's dialogs.
    void offerBidder(const QStringList& names, std::function<void(std::optional<QString>)> answer) override;
    void offerNumber(const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer) override;
    // The execution stages' new entry dialog.
    void askExecutionEntry(const ExecutionEntryRequest& request,
                           std::function<void(std::optional<ExecutionEntryInput>)> answer) override;

private:
    // A guarded pointer, as the widget can be destroyed before the host: it then turns null, so a
    // question that comes late can notice this instead of using a dangling pointer. Test it before
    // use after an asynchronous step.
    QPointer<QWidget> m_parent;
    Snack m_snack;
    ActionSnack m_actionSnack;
    Snack m_errorSnack;
    TimedSnack m_timedSnack;
};
