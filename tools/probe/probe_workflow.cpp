// The controlling workflow: the three-stage approval of an invoice as the acting person.
#include "probe_clock.h"
#include "probe_steps.h"
#include "probe_values.h"
#include "probe_workflow_budget.h"
#include "probe_workflow_lifecycle.h"
#include "zarn_tool.h"

#include "core/ava/invoice_approval.h"
#include "core/ava/invoice_audit_chain.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/reports/invoice_audit_pdf.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/invoice_approval_dialog.h"
#include "support/fake_cloud.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

using ZarnJson::str;

// Shared by both errors of workflow(), the missing and the unknown action, so a new verb has to be
// added to this text as well.
const QString workflowVerbs =
    QStringLiteral("approve, reject, approvals, dialog, reserve, reserve-status, transfer, transfers, facts, blockers, "
                   "close");

// The id of the project's invoice with that code ("RE-001").
QString invoiceIdOf(const ZarnToolArgs& args)
{
    return probeInvoiceId(args);
}

// One decision as JSON. The boolean approved becomes the word "approved" or "rejected", and the
// time is written as ISO text.
ordered_json approvalJson(const InvoiceApproval& approval)
{
    return {{"stage", approval.stage},    {"decision", approval.approved ? "approved" : "rejected"},
            {"by", str(approval.byName)}, {"deputy", approval.deputy},
            {"note", str(approval.note)}, {"decided_at", str(approval.decidedAt.toIso8601())}};
}

// The invoice's approval state as it is stored now. The approve, reject, approvals and dialog
// verbs all end here, so a changing verb reports what the database holds after its write and not
// what was asked for.
ordered_json approvalsOf(const QString& invoiceId)
{
    const InvoiceApprovalState state =
        ControllingWorkflowRepository(ZarnDatabase::instance()).invoiceApprovals(invoiceId);
    ordered_json decisions = ordered_json::array();
    for (const InvoiceApproval& approval : state.decisions())
        decisions.push_back(approvalJson(approval));
    // decisions carries each decision in full, while validStages has only the stage numbers of
    // those the state counts as valid. The two lists can therefore differ in length.
    ordered_json valid = ordered_json::array();
    for (const InvoiceApproval& approval : state.valid())
        valid.push_back(approval.stage);
    // The status is a column of the invoice itself and is read separately from the approval state,
    // so the output lets both be compared.
    const QVariant status = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT status FROM ava_invoices WHERE id = ?"), {invoiceId});
    // nextStage is optional: without a next stage the key stays in the object with the value null,
    // as a default-made ordered_json is null.
    return {{"invoice", str(invoiceId)},
            {"status", str(status.toString())},
            {"decisions", decisions},
            {"validStages", valid},
            {"rejected", state.rejected()},
            {"nextStage", state.nextStage() ? ordered_json(*state.nextStage()) : ordered_json()}};
}

// The invoice's code, title and bidder, as the AVA page's invoice list has them.
InvoiceApprovalRequest approvalRequestOf(const QString& projectId, const QString& invoiceId)
{
    // The LEFT JOINs keep the invoice's row even when it has no contract or the contract has no
    // bidder. An inner join would return nothing there, and rows.front() needs a row. The id must
    // be that of an existing invoice, which is why approvalDialog looks it up first.
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT i.code, i.title, b.name FROM ava_invoices i LEFT JOIN ava_contracts c ON "
                       "c.id = i.contract_id LEFT JOIN ava_bidders b ON b.id = c.bidder_id WHERE i.id = ?"),
        {invoiceId});
    const ZarnRow& row = rows.front();
    // The last text joins code and bidder: code "RE-001" and bidder "Muster" give "RE-001 ·
    // Muster".
    return {invoiceId, projectId, row.text(QStringLiteral("title")),
            row.text(QStringLiteral("code")) + QStringLiteral(" · ") + row.text(QStringLiteral("name"))};
}

// The approval dialog over a window, step by step; what it shows at the end. With --shared-holder
// a stand-in cloud shares the project, the named member holding the three stage functions.
ordered_json approvalDialog(const QStringList& words)
{
    // The same names go to takeLeadingSize and to parse, so a new option of the dialog is added
    // once, here.
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("project"), QStringLiteral("invoice"),
                                  QStringLiteral("shared-holder")};
    QStringList rest = words;
    // Works on the copy in rest, and has to come before parse, which then reads what is left
    // there. The default size is 900 by 680.
    const QSize size = ProbeStepCall::takeLeadingSize(rest, optionNames, QSize(900, 680));
    const ProbeStepCall call = ProbeStepCall::parse(rest, optionNames);
    // The step call has its own option type, while the invoice lookup reads ZarnToolArgs. The two
    // options are therefore written back as words and parsed again, so the dialog finds its
    // invoice by the same path as the other verbs. A missing option is passed on as an empty
    // string.
    QStringList invoiceWords{QStringLiteral("--project"), call.option(QStringLiteral("project")).value_or(QString()),
                             QStringLiteral("--invoice"), call.option(QStringLiteral("invoice")).value_or(QString())};
    const ZarnToolArgs invoiceArgs =
        ZarnToolArgs::parse(invoiceWords, {QStringLiteral("project"), QStringLiteral("invoice")});
    const QString invoiceId = invoiceIdOf(invoiceArgs);
    const InvoiceApprovalRequest request =
        approvalRequestOf(invoiceArgs.requireOption(QStringLiteral("project")), invoiceId);
    std::unique_ptr<FakeCloud> cloud;
    if (const std::optional<QString> holder = call.option(QStringLiteral("shared-holder"))) {
        cloud = std::make_unique<FakeCloud>();
        CloudProject shared{request.projectId, ordered_json::object(), {}, {}};
        // A single member holds all three functions, and its display name is the value of
        // --shared-holder.
        shared.members = {
            {QStringLiteral("u-holder"),
             *holder,
             {},
             QStringLiteral("Bau GmbH"),
             {QStringLiteral("bauleitung"), QStringLiteral("projektleitung"), QStringLiteral("buchhaltung")}}};
        cloud->cloudProjects = {shared};
    }
    // Only set up when there is no current log, so an existing one is kept.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // The first function builds the host window and the second tells when the dialog is ready. The
    // dialog opens later from a timer, so readiness cannot be taken from the window's existence.
    probeRunOnWindow(
        [request] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("workflow.window"));
            // The dialog takes its colours when it is made: it opens once the theme stands still.
            auto* poll = new QTimer(host);
            poll->setInterval(50);
            // The timer is a child of host and goes with it. This lambda and the readiness check
            // below each hold a ProbeThemeSettled of their own.
            QObject::connect(poll, &QTimer::timeout, host, [host, poll, request, settled = ProbeThemeSettled()] {
                if (!settled())
                    return;
                // The timer repeats, so without the stop another dialog would be opened 50 ms
                // later. It is stopped before the call so that no tick can come in while the
                // dialog is opening.
                poll->stop();
                showInvoiceApprovalDialog(host, request, {});
            });
            poll->start();
            return host;
        },
        size, call.darkTheme(), call.steps,
        [settled = ProbeThemeSettled()] {
            // Ready means that the active modal widget is the approval dialog, known by its object
            // name, and that the theme has settled. Another modal window does not count, and with
            // no modal window the null check ends the test.
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->objectName() == QLatin1String("invoiceApproval") && settled();
        },
        [] {});
    // Read after the window run has ended, so decisions made through the steps are included.
    return approvalsOf(invoiceId);
}

// Routes by verb. The dialog, budget and lifecycle verbs branch off before the shared parse
// because they read their own options, and some work on the project without an invoice. What
// remains needs an invoice.
ordered_json workflow(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(workflowVerbs));
    const QString verb = arguments.first();
    if (verb == u"dialog")
        return approvalDialog(arguments.mid(1));
    // The budget and lifecycle handlers get the whole list, verb included, since they tell their
    // verbs apart themselves. The dialog above gets only the words after its verb.
    if (probeIsBudgetVerb(verb))
        return probeBudgetWorkflow(arguments);
    if (probeIsLifecycleVerb(verb))
        return probeLifecycleWorkflow(arguments);
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("stage"), QStringLiteral("note")},
        {QStringLiteral("deputy")});
    // Comes before the remaining verbs are told apart, so an unknown verb is refused only after
    // the options have been parsed and the invoice looked up.
    const QString invoiceId = invoiceIdOf(args);
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    const QString note = args.option(QStringLiteral("note")).value_or(QString());
    if (verb == u"approve" || verb == u"reject") {
        // Only approve and reject ask for a stage; approvals works without one.
        const int stage = args.requireIntOption(QStringLiteral("stage"));
        // Taken once and used for both the write and the output, so the result names the same
        // person the decision was made with.
        const ControllingActor actor = ControllingActor::current();
        if (verb == u"approve")
            repository.approveInvoiceStage(invoiceId, stage, actor, args.flag(QStringLiteral("deputy")), note);
        else
            repository.rejectInvoice(invoiceId, stage, actor, note);
        ordered_json result = approvalsOf(invoiceId);
        result["actor"] = {{"name", str(actor.name)}, {"key", str(actor.key)}};
        return result;
    }
    if (verb == u"approvals")
        return approvalsOf(invoiceId);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, workflowVerbs));
}

// The chain check of the project's invoices (or the one named): `ok` and the findings of each.
ordered_json auditVerify(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("invoice")});
    // Required even when --invoice names a single invoice, because the result carries the project.
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ZarnDatabase& database = ZarnDatabase::instance();
    QStringList ids;
    // With --invoice the list holds that one id, otherwise the ids of all the project's invoices
    // in the order of their codes. A project without invoices gives an empty list and so an empty
    // "invoices" array, not an error.
    if (args.option(QStringLiteral("invoice")))
        ids << invoiceIdOf(args);
    else
        for (const ZarnRow& row : database.database().rawQuery(
                 QStringLiteral("SELECT id FROM ava_invoices WHERE project_id = ? ORDER BY code"), {project}))
            ids << row.text(QStringLiteral("id"));
    CostControllingRepository costs(database);
    ordered_json invoices = ordered_json::array();
    for (const QString& id : ids) {
        // The chain is checked over three sets of records of the same invoice: audit events,
        // snapshots and approval rows. The check returns its findings as text, and an empty list
        // is what makes "ok" true; a finding does not stop the loop, so the other invoices are
        // still checked.
        const QStringList findings = InvoiceAuditChain::verify(costs.avaInvoiceAudit(id), costs.avaInvoiceSnapshots(id),
                                                               costs.avaInvoiceApprovalRows(id));
        ordered_json lines = ordered_json::array();
        for (const QString& line : findings)
            lines.push_back(str(line));
        invoices.push_back({{"invoice", str(id)}, {"ok", findings.isEmpty()}, {"findings", lines}});
    }
    return {{"project", str(project)}, {"invoices", invoices}};
}

// The invoice's audit protocol PDF written as the editor writes it: its path.
ordered_json invoicePdf(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("now")});
    // Held in a local until the function returns, so that a time fixed by --now still applies
    // while generateNow runs. As an unnamed temporary it would be gone before the PDF is made.
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(args);
    const QString invoiceId = invoiceIdOf(args);
    CostControllingRepository costs(ZarnDatabase::instance());
    return {{"invoice", str(invoiceId)},
            {"path", str(InvoiceAuditPdfService(costs, ZarnDatabase::instance()).generateNow(invoiceId))}};
}

} // namespace

// One entry per command: name, usage, description and handler. The usage of workflow also covers
// the verbs handled by the budget and lifecycle functions, so a change to their options has to be
// made here too.
QList<ZarnToolCommand> probeWorkflowCommands()
{
    return {
        {QStringLiteral("workflow"),
         QStringLiteral("workflow approve --project <P> --invoice <RE-…> --stage <N> [--deputy] [--note <T>] | "
                        "reject --project <P> --invoice <RE-…> --stage <N> --note <T> | "
                        "approvals --project <P> --invoice <RE-…> | "
                        "dialog --project <P> --invoice <RE-…> [--theme light|dark] [--shared-holder <Name>] "
                        "[Schritte] | "
                        "reserve --project <P> --amount <N> [--note <T>] | reserve-status --project <P> | "
                        "transfer request --project <P> [--from <Schlüssel>] --to <Schlüssel> --amount <Text> "
                        "--reason <T> | "
                        "transfer decide --project <P> --code <BV-…> --approve|--reject [--deputy] [--note <T>] | "
                        "transfers --project <P> | "
                        "facts --project <P> | blockers --project <P> | close --project <P> [--note <T>]"),
         QStringLiteral("Rechnungskontrolle in drei Stufen, Reserve und Budgetverschiebungen nach dem "
                        "Vier-Augen-Prinzip, Stand und Abschluss des Controllings, als handelnde Person"),
         workflow},
        {QStringLiteral("audit-verify"), QStringLiteral("audit-verify --project <P> [--invoice <RE-…>]"),
         QStringLiteral("Prüfkette der Rechnungen: Ereignisse, Snapshots und Freigaben gegen ihre Prüfsummen"),
         auditVerify},
        {QStringLiteral("invoice-pdf"), QStringLiteral("invoice-pdf --project <P> --invoice <RE-…> [--now <T>]"),
         QStringLiteral("Rechnungsprüfprotokoll als PDF im Ordner invoice_protocols, mit Prüfkette"), invoicePdf},
    };
}
