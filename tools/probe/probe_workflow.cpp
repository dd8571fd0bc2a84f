// The controlling workflow: the three-stage approval of an invoice as the acting person.
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/invoice_approval.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

const QString workflowVerbs = QStringLiteral("approve, reject, approvals");

// The id of the project's invoice with that code ("RE-001").
QString invoiceIdOf(const ZarnToolArgs& args)
{
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString code = probeTextOption(args, QStringLiteral("invoice"), QStringLiteral("die Rechnungsnummer"));
    const QVariant id = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT id FROM ava_invoices WHERE project_id = ? AND code = ?"), {project, code});
    if (id.isNull())
        throw ZarnError(QStringLiteral("Im Projekt gibt es keine Rechnung „%1“.").arg(code));
    return id.toString();
}

ordered_json approvalJson(const InvoiceApproval& approval)
{
    return {{"stage", approval.stage},    {"decision", approval.approved ? "approved" : "rejected"},
            {"by", str(approval.byName)}, {"deputy", approval.deputy},
            {"note", str(approval.note)}, {"decided_at", str(approval.decidedAt.toIso8601())}};
}

ordered_json approvalsOf(const QString& invoiceId)
{
    const InvoiceApprovalState state =
        ControllingWorkflowRepository(ZarnDatabase::instance()).invoiceApprovals(invoiceId);
    ordered_json decisions = ordered_json::array();
    for (const InvoiceApproval& approval : state.decisions())
        decisions.push_back(approvalJson(approval));
    ordered_json valid = ordered_json::array();
    for (const InvoiceApproval& approval : state.valid())
        valid.push_back(approval.stage);
    const QVariant status = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT status FROM ava_invoices WHERE id = ?"), {invoiceId});
    return {{"invoice", str(invoiceId)},
            {"status", str(status.toString())},
            {"decisions", decisions},
            {"validStages", valid},
            {"rejected", state.rejected()},
            {"nextStage", state.nextStage() ? ordered_json(*state.nextStage()) : ordered_json()}};
}

ordered_json workflow(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(workflowVerbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("project"), QStringLiteral("invoice"), QStringLiteral("stage"), QStringLiteral("note")},
        {QStringLiteral("deputy")});
    const QString invoiceId = invoiceIdOf(args);
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    const QString note = args.option(QStringLiteral("note")).value_or(QString());
    if (verb == u"approve" || verb == u"reject") {
        const int stage = args.requireIntOption(QStringLiteral("stage"));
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

} // namespace

QList<ZarnToolCommand> probeWorkflowCommands()
{
    return {
        {QStringLiteral("workflow"),
         QStringLiteral("workflow approve --project <P> --invoice <RE-…> --stage <N> [--deputy] [--note <T>] | "
                        "reject --project <P> --invoice <RE-…> --stage <N> --note <T> | "
                        "approvals --project <P> --invoice <RE-…>"),
         QStringLiteral("Rechnungskontrolle in drei Stufen nach dem Vier-Augen-Prinzip, als handelnde Person"),
         workflow},
    };
}
