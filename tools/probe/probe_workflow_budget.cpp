// The controlling workflow's reserve and budget transfers as the acting person (USERNAME/USER,
// "user.display_name"): what the reserve panel does, without its window.
#include "probe_workflow_budget.h"

#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/budget_transfer_rules.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// reserve, released and returned are stored fields; movedOut and available are worked out by the
// status itself, so no arithmetic is repeated here.
ordered_json statusJson(const ReserveStatus& status)
{
    return {{"reserve", status.reserve},
            {"released", status.released},
            {"returned", status.returned},
            {"movedOut", status.movedOut()},
            {"available", status.available()}};
}

// Copies each column under its own name, so a column added to the query shows up without a change
// here. No rows give an empty array.
ordered_json transfersJson(const ZarnRows& rows)
{
    ordered_json list = ordered_json::array();
    for (const ZarnRow& row : rows) {
        ordered_json item = ordered_json::object();
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            item[it.key().toStdString()] = ZarnTool::variantJson(it.value());
        list.push_back(std::move(item));
    }
    return list;
}

// The project's transfer with that code ("BV-001").
QString transferIdOf(const QString& projectId, const QString& code)
{
    // The lookup is bound to the project: a code that exists only in another project counts as not
    // found. A null result means no match and is refused, so callers get an id or an exception.
    const QVariant id = ZarnDatabase::instance().database().scalar(
        QStringLiteral("SELECT id FROM controlling_budget_transfers WHERE project_id = ? AND code = ?"),
        {projectId, code});
    if (id.isNull())
        throw ZarnError(QStringLiteral("Im Projekt gibt es keine Budgetverschiebung „%1“.").arg(code));
    return id.toString();
}

// A missing --amount is read as empty text, so missing and unreadable amounts go through the same
// check. The caller supplies the wording of the refusal.
double moneyOption(const ZarnToolArgs& args, const QString& refusal)
{
    const std::optional<double> amount =
        BudgetTransferRules::readMoney(args.option(QStringLiteral("amount")).value_or(QString()));
    if (!amount)
        throw ZarnError(refusal);
    return *amount;
}

} // namespace

// workflow() routes by this list. A verb added here also needs a branch in probeBudgetWorkflow,
// whose last branch refuses the ones it does not know.
bool probeIsBudgetVerb(const QString& verb)
{
    return verb == u"reserve" || verb == u"reserve-status" || verb == u"transfer" || verb == u"transfers";
}

// Does the write the verb asks for, if it has one, then reports the state read back from the
// repository. reserve-status and transfers skip straight to the report.
ordered_json probeBudgetWorkflow(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    QStringList words = arguments.mid(1);
    // Set only for the verb transfer and empty otherwise, so the later tests on action cannot
    // match another verb. For "transfer decide --project P" the verb is "transfer", the action
    // "decide", and the options start at "--project".
    QString action;
    if (verb == u"transfer") {
        action = words.value(0);
        if (action != u"request" && action != u"decide")
            throw ZarnError(QStringLiteral("Es fehlt die Aktion: transfer request oder transfer decide."));
        words = words.mid(1);
    }
    // One option list serves all the verbs. An option that a verb does not use, such as --code
    // with reserve, is parsed but not read.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words,
        {QStringLiteral("project"), QStringLiteral("amount"), QStringLiteral("note"), QStringLiteral("from"),
         QStringLiteral("to"), QStringLiteral("reason"), QStringLiteral("code")},
        {QStringLiteral("approve"), QStringLiteral("reject"), QStringLiteral("deputy")});
    const QString project = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ControllingWorkflowRepository repository(ZarnDatabase::instance());
    const ControllingActor actor = ControllingActor::current();
    const QString note = args.option(QStringLiteral("note")).value_or(QString());
    ordered_json result = ordered_json::object();
    if (verb == u"reserve") {
        repository.setReserve(project, moneyOption(args, QStringLiteral("Bitte einen gültigen Betrag eingeben.")), note,
                              actor);
    } else if (action == u"request") {
        const QString from = args.option(QStringLiteral("from")).value_or(QString());
        const std::optional<QString> to = args.option(QStringLiteral("to"));
        const QString amountText = args.option(QStringLiteral("amount")).value_or(QString());
        const QString reason = args.option(QStringLiteral("reason")).value_or(QString());
        // Has to come before the request: the call below dereferences both the target and the
        // amount read from the text, and relies on this check having refused a missing or
        // unreadable one.
        const QString refusal = BudgetTransferRules::requestRefusal(from, to, amountText, reason);
        if (!refusal.isEmpty())
            throw ZarnError(refusal);
        const QString id = repository.requestBudgetTransfer(project, from, *to,
                                                            *BudgetTransferRules::readMoney(amountText), reason, actor);
        result["id"] = str(id);
    } else if (action == u"decide") {
        const bool approve = args.flag(QStringLiteral("approve"));
        // The flags are equal when both are given or neither is, and both cases are refused. After
        // that, approve alone carries the decision: false means that --reject was given.
        if (approve == args.flag(QStringLiteral("reject")))
            throw ZarnError(QStringLiteral("Bitte genau eines angeben: --approve oder --reject."));
        const QString code = probeTextOption(args, QStringLiteral("code"), QStringLiteral("die Nummer (BV-…)"));
        repository.decideBudgetTransfer(transferIdOf(project, code), approve, actor,
                                        args.flag(QStringLiteral("deputy")), note);
    } else if (verb != u"reserve-status" && verb != u"transfers") {
        // A transfer has had its action checked above, so only a verb outside this group gets
        // here.
        throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“.").arg(verb));
    }
    result["project"] = str(project);
    result["actor"] = str(actor.name);
    // Read after the write, so the figures already include the change just made.
    result["status"] = statusJson(repository.reserveStatus(project));
    // The transfer list is left out for the two reserve verbs and added for both transfer actions
    // and for transfers.
    if (verb != u"reserve-status" && verb != u"reserve")
        result["transfers"] = transfersJson(repository.budgetTransfers(project));
    return result;
}
