#pragma once

#include "core/data/zarn_async.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_host.h"
#include "shell/shell_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the page asked, as a script answers it: every question with `confirm`, every file choice
// with `file`, every picker with `pick`.
struct AvaHostLog {
    QStringList snacks;
    QList<AvaQuestion> questions;
    QStringList fileDialogs;
    QStringList opened;
    QList<std::pair<QString, QString>> pickers; // system, initial search
    QList<InvoiceFollowUpRequest> followUps;
    QList<QList<InvoiceHistorySection>> histories;
    QList<InvoicePaymentRequest> payments;
    QList<InvoiceApprovalRequest> approvals;
    // The LV list's dialogs: the profile the new LV dialog preselected, the messages as
    // "<Titel>: <Text>", the import confirmations.
    QStringList newTenderProfiles;
    QStringList messages;
    QList<AvaLvImportSummary> imports;
    // The offers stage's dialogs: the names the bidder field offered, the number questions.
    QStringList bidderNames;
    QList<AvaNumberQuestion> numberQuestions;
    // How long each timed message stays, and the messages shown in the red of failures.
    QList<std::pair<QString, int>> timedSnacks;
    QStringList errorSnacks;
};

class ScriptedAvaHost : public AvaPageHost {
public:
    explicit ScriptedAvaHost(std::shared_ptr<AvaHostLog> log) : m_log(std::move(log)) {}

    bool confirm = false;
    std::optional<QString> file;
    std::optional<ZarnRow> pick;

    void snack(const QString& text) override { m_log->snacks << text; }
    void snackFor(const QString& text, int milliseconds) override
    {
        m_log->timedSnacks.append({text, milliseconds});
        snack(text);
    }
    void errorSnack(const QString& text) override
    {
        m_log->errorSnacks << text;
        snack(text);
    }
    void ask(const AvaQuestion& question, std::function<void(bool)> answer) override
    {
        m_log->questions.append(question);
        answer(confirm);
    }
    void chooseFile(const QString& title, const QStringList& extensions,
                    std::function<void(std::optional<QString>)> chosen) override
    {
        m_log->fileDialogs << title + QStringLiteral(": ") + extensions.join(QLatin1Char(' '));
        chosen(file);
    }
    void openFile(const QString& path) override { m_log->opened << path; }
    // Every follow-up dialog answered with `followUp` (none: cancelled); the history closed by
    // "Stornieren" on the booking `reverseBooking` (none, or no such line: "Schließen").
    std::optional<InvoiceFollowUpInput> followUp;
    std::optional<qint64> reverseBooking;
    void askInvoiceFollowUp(const InvoiceFollowUpRequest& request,
                            std::function<void(std::optional<InvoiceFollowUpInput>)> answer) override
    {
        m_log->followUps.append(request);
        answer(followUp);
    }
    // Every payment dialog answered with `payment` (none: cancelled); the approval dialog is
    // closed without a decision.
    std::optional<InvoicePaymentInput> payment;
    void askInvoicePayment(const InvoicePaymentRequest& request,
                           std::function<void(std::optional<InvoicePaymentInput>)> answer) override
    {
        m_log->payments.append(request);
        answer(payment);
    }
    void approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool)> closed) override
    {
        m_log->approvals.append(request);
        closed(false);
    }
    void showInvoiceHistory(const QList<InvoiceHistorySection>& sections,
                            std::function<void(std::optional<ZarnRow>)> closed) override
    {
        m_log->histories.append(sections);
        closed(reverseBooking ? InvoiceHistoryRules::reversibleBooking(sections, *reverseBooking) : std::nullopt);
    }
    void pickMasterCostItem(const QString& system, const QString& initialSearch,
                            std::function<void(std::optional<ZarnRow>)> picked) override
    {
        m_log->pickers.append({system, initialSearch});
        picked(pick);
    }

    // The new LV dialog's answer (none: cancelled).
    std::optional<AvaNewLvAnswer> newLv;
    void newTender(const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer) override
    {
        m_log->newTenderProfiles << profileCode;
        answer(newLv);
    }
    void inform(const QString& title, const QString& text, bool) override
    {
        m_log->messages << title + QStringLiteral(": ") + text;
    }
    void confirmImport(const AvaLvImportSummary& summary, std::function<void(bool)> answer) override
    {
        m_log->imports.append(summary);
        answer(confirm);
    }

    // The offers stage's answers (none: cancelled).
    std::optional<QString> bidder;
    std::optional<double> number;
    void offerBidder(const QStringList& names, std::function<void(std::optional<QString>)> answer) override
    {
        m_log->bidderNames = names;
        answer(bidder);
    }
    void offerNumber(const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer) override
    {
        m_log->numberQuestions.append(question);
        answer(number);
    }

private:
    std::shared_ptr<AvaHostLog> m_log;
};

// Lets every worker's results reach the page, also those of the jobs a result started.
inline void drainWorkers()
{
    for (int round = 0; round < 10; ++round) {
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The date picker as a script: every request is kept and answered with `day` (none: cancelled).
class ScriptedDatePickers : public ZarnDatePickers {
public:
    std::optional<QDate> day;
    QList<ZarnDateRequest> asked;
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked.append(request);
        return day;
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
};

// The visible dialog of that object name once it shows; null when none does.
inline QDialog* shownDialog(const QString& name)
{
    QDialog* found = nullptr;
    ShellTest::settle([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->isVisible() && dialog->objectName() == name)
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Every dialog still open is cancelled.
inline void rejectOpenDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
}
