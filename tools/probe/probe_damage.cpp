// Damage allocations and notices: the allocation dialog driven as a user would, its notice, and
// the notices list.
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/notices_dialog.h"
#include "support/damage_dialog_driver.h"

#include <QWidget>

namespace {

using ZarnJson::str;

DamageProject damageProjectOf(const QString& projectId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT name, number FROM projects WHERE id = ?"), {projectId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt „%1“ wurde nicht gefunden.").arg(projectId));
    return {projectId, rows.front().text(QStringLiteral("name")), rows.front().text(QStringLiteral("number"))};
}

// The master cost item as the picker lists it.
ZarnRow costPositionOf(const QString& zarnId)
{
    for (const ZarnRow& row :
         CostControllingRepository(ZarnDatabase::instance()).classificationRows(20, zarnId, QStringLiteral("ZARNOVA")))
        if (row.text(QStringLiteral("zarn_id")) == zarnId)
            return row;
    throw ZarnError(QStringLiteral("Es gibt keine Kostenposition „%1“.").arg(zarnId));
}

ordered_json damage(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("claim"), QStringLiteral("charge"), QStringLiteral("title"),
         QStringLiteral("amount"), QStringLiteral("cause"), QStringLiteral("zarn-id"), QStringLiteral("email")},
        {QStringLiteral("approved"), QStringLiteral("no-notice")});
    const DamageProject project =
        damageProjectOf(probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID")));
    DamageDialogScript script;
    script.claimCode = args.option(QStringLiteral("claim")).value_or(QString()).trimmed();
    script.chargeCode = args.option(QStringLiteral("charge")).value_or(QString()).trimmed();
    script.title = args.option(QStringLiteral("title")).value_or(QString());
    script.amount = args.option(QStringLiteral("amount")).value_or(QString());
    script.cause = args.option(QStringLiteral("cause")).value_or(QString());
    if (const std::optional<QString> zarnId = args.option(QStringLiteral("zarn-id")))
        script.position = costPositionOf(zarnId->trimmed());
    script.approved = args.flag(QStringLiteral("approved"));
    script.notice = !args.flag(QStringLiteral("no-notice"));
    script.email = args.option(QStringLiteral("email"));
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    QWidget host;
    host.setObjectName(QStringLiteral("damage.window"));
    host.resize(900, 680);
    host.show();
    const DamageDialogRun run = DamageDialogDriver::run(&host, project, script);

    ordered_json snacks = ordered_json::array();
    for (const auto& [text, error] : run.snacks)
        snacks.push_back({{"text", str(text)}, {"error", error}});
    ordered_json opened = ordered_json::array();
    for (const QString& path : run.opened)
        opened.push_back(str(path));
    ordered_json result{{"dialog", run.dialogShown},
                        {"preselected", {{"claim", str(run.claimChoice)}, {"charge", str(run.chargeChoice)}}},
                        {"attempted", run.attempted ? ordered_json(*run.attempted) : ordered_json()},
                        {"snacks", snacks},
                        {"opened", opened}};
    QString error = run.error;
    if (!run.dialogShown && !run.snacks.isEmpty())
        error = run.snacks.front().first;
    if (!error.isEmpty()) {
        result["error"] = str(error);
        return result;
    }
    ControllingWorkflowRepository workflow(ZarnDatabase::instance());
    const ZarnRows links = workflow.damageLinks(project.id);
    if (!links.isEmpty()) {
        const ZarnRow& link = links.front();
        result["claim"] = {{"code", str(link.text(QStringLiteral("claim_code")))},
                           {"title", str(link.text(QStringLiteral("claim_title")))},
                           {"amount", link.real(QStringLiteral("claim_amount"))},
                           {"status", str(link.text(QStringLiteral("claim_status")))}};
        result["charge"] = {{"code", str(link.text(QStringLiteral("charge_code")))},
                            {"title", str(link.text(QStringLiteral("charge_title")))},
                            {"amount", link.real(QStringLiteral("charge_amount"))},
                            {"status", str(link.text(QStringLiteral("charge_status")))}};
        const QString chargeId = link.text(QStringLiteral("charge_change_id"));
        for (const ZarnRow& notice : workflow.notices(project.id))
            if (notice.text(QStringLiteral("change_order_id")) == chargeId) {
                result["files"] = {{"pdf", str(notice.text(QStringLiteral("pdf_path")))},
                                   {"eml", str(notice.text(QStringLiteral("eml_path")))}};
                result["notice"] = {{"id", str(notice.text(QStringLiteral("id")))},
                                    {"status", str(notice.text(QStringLiteral("status")))},
                                    {"created_by", str(notice.text(QStringLiteral("created_by")))},
                                    {"email", str(notice.text(QStringLiteral("email")))},
                                    {"subject", str(notice.text(QStringLiteral("subject")))}};
                break;
            }
    }
    if (run.noticeShown)
        result["letter"] = {{"title", str(run.noticeTitle)}, {"body", str(run.noticeBody)}};
    return result;
}

ordered_json notices(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("sent")});
    const QString projectId = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ControllingWorkflowRepository workflow(ZarnDatabase::instance());
    if (const std::optional<QString> sent = args.option(QStringLiteral("sent")))
        workflow.markNoticeSent(sent->trimmed(), ControllingActor::current());
    ordered_json list = ordered_json::array();
    for (const ZarnRow& notice : workflow.notices(projectId)) {
        const QString status = notice.text(QStringLiteral("status"));
        list.push_back({{"id", str(notice.text(QStringLiteral("id")))},
                        {"status", str(status)},
                        {"icon", status == QLatin1String("sent") ? "mark_email_read #2D8A57" : "drafts #D9781E"},
                        {"line", str(notice.text(QStringLiteral("recipient")) + QStringLiteral(" · ") +
                                     notice.text(QStringLiteral("subject")))},
                        {"detail", str(noticeDetailLine(notice))},
                        {"pdf", str(notice.text(QStringLiteral("pdf_path")))},
                        {"eml", str(notice.text(QStringLiteral("eml_path")))},
                        {"sentButton", status != QLatin1String("sent")}});
    }
    return {{"project", str(projectId)}, {"notices", list}};
}

} // namespace

QList<ZarnToolCommand> probeDamageCommands()
{
    return {
        {QStringLiteral("damage"),
         QStringLiteral("damage --project <P> --claim <AU-…> --charge <AU-…> --title <T> --amount <Text> --cause <T> "
                        "--zarn-id <Z> [--approved] [--no-notice] [--email <E>]"),
         QStringLiteral("Nachtrag mit Schadensumlage über den Dialog: Prüfungen, Nachtrag und Belastung, Mitteilung "
                        "als PDF und E-Mail-Entwurf"),
         damage},
        {QStringLiteral("notices"), QStringLiteral("notices --project <P> [--sent <Mitteilungs-ID>]"),
         QStringLiteral("Mitteilungen an Firmen, wie die Liste sie zeigt; --sent markiert eine als versendet"),
         notices},
    };
}
