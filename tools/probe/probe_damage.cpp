// Damage allocations and notices: the allocation dialog driven as a user would, its notice, and
// the notices list.
#include "probe_theme.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "costs/controlling/notices_dialog.h"
#include "support/cost_fixture.h"
#include "support/damage_dialog_driver.h"

#include <QWidget>

namespace {

using ZarnJson::str;

// Looks the project up by its stored id and hands its name and number to the dialog driver. An
// unknown id throws here, before a window is opened.
DamageProject damageProjectOf(const QString& projectId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT name, number FROM projects WHERE id = ?"), {projectId});
    // This check has to come before rows.front(), which must not be called on an empty result.
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt „%1“ wurde nicht gefunden.").arg(projectId));
    return {projectId, rows.front().text(QStringLiteral("name")), rows.front().text(QStringLiteral("number"))};
}

// The master cost item as the picker lists it.
CostPositionOption costPositionOf(const QString& zarnId)
{
    // The id goes into the lookup as an argument, yet a row still has to match it exactly. A
    // result whose zarn_id merely resembles the wanted one is passed over, and without an exact
    // match the function throws.
    for (const ZarnRow& row :
         CostControllingRepository(ZarnDatabase::instance()).classificationRows(20, zarnId, QStringLiteral("ZARNOVA")))
        if (row.text(QStringLiteral("zarn_id")) == zarnId)
            return CostPositionOption::fromRow(row);
    throw ZarnError(QStringLiteral("Es gibt keine Kostenposition „%1“.").arg(zarnId));
}

// Fills a script from the options, lets DamageDialogDriver play it against a real host window,
// then reads the database to report what was stored. Bad input to the command itself (unknown
// project or cost item) throws. A refusal by the dialog comes back as "error" in the result, so
// the caller can examine it.
ordered_json damage(const QStringList& arguments)
{
    // The first list names options that carry a value, the second the bare flags. An option has to
    // be listed here before args.option() or args.flag() below can be used for it.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("claim"), QStringLiteral("charge"), QStringLiteral("title"),
         QStringLiteral("amount"), QStringLiteral("cause"), QStringLiteral("zarn-id"), QStringLiteral("email"),
         QStringLiteral("theme"), QStringLiteral("shot")},
        {QStringLiteral("approved"), QStringLiteral("no-notice")});
    const DamageProject project =
        damageProjectOf(probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID")));
    DamageDialogScript script;
    // The two codes are trimmed and become an empty string when the option is missing. Title,
    // amount and cause further down are passed on untrimmed, so the dialog gets the text exactly
    // as it was given.
    script.claimCode = args.option(QStringLiteral("claim")).value_or(QString()).trimmed();
    script.chargeCode = args.option(QStringLiteral("charge")).value_or(QString()).trimmed();
    script.title = args.option(QStringLiteral("title")).value_or(QString());
    script.amount = args.option(QStringLiteral("amount")).value_or(QString());
    script.cause = args.option(QStringLiteral("cause")).value_or(QString());
    // Without --zarn-id the script's position is left as it was constructed. With it,
    // costPositionOf either returns the matching item or throws before the dialog run starts.
    if (const std::optional<QString> zarnId = args.option(QStringLiteral("zarn-id")))
        script.position = costPositionOf(zarnId->trimmed());
    script.approved = args.flag(QStringLiteral("approved"));
    // The flag is negative and the script field positive: a notice is requested unless --no-notice
    // is given.
    script.notice = !args.flag(QStringLiteral("no-notice"));
    // Stays an optional, so a missing --email can be told apart from an empty address.
    script.email = args.option(QStringLiteral("email"));
    // Applied before the host window and its dialogs are built, so the screenshots show the
    // requested theme.
    probeApplyThemeOption(args);
    // Each dialog as "<shot>-<name>.png" when it is filled in.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot")))
        script.filled = [prefix = *shot](QDialog* dialog) {
            // Pending events are handled first, so layout and texts set just before the callback
            // are in the picture. The prefix is copied into the lambda because the local shot is
            // gone once the if statement ends, while the callback runs later.
            QCoreApplication::processEvents();
            // With --shot out/a and a dialog whose object name is x, the picture goes to
            // out/a-x.png. Dialogs with different object names therefore do not overwrite one
            // another's file.
            dialog->grab().save(prefix + QLatin1Char('-') + dialog->objectName() + QStringLiteral(".png"));
        };
    // A log that already exists is kept; one in the data directory is set up only when there is
    // none.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    // The host lives on the stack until the function returns, so it outlasts the whole dialog run
    // that uses it as parent.
    QWidget host;
    host.setObjectName(QStringLiteral("damage.window"));
    host.resize(900, 680);
    // Shown before the run, so the dialogs open over a visible window of known size.
    host.show();
    // The call returns with the finished run; everything below reads either its fields or the
    // database.
    const DamageDialogRun run = DamageDialogDriver::run(&host, project, script);

    // Messages are listed in the order the run holds them, with their error mark, so a caller can
    // check both the wording and the kind.
    ordered_json snacks = ordered_json::array();
    for (const auto& [text, error] : run.snacks)
        snacks.push_back({{"text", str(text)}, {"error", error}});
    ordered_json opened = ordered_json::array();
    for (const QString& path : run.opened)
        opened.push_back(str(path));
    // The keys here are present on every return, including a refused run. "attempted" is null when
    // the run holds no value for it, which differs from an attempt with empty content.
    ordered_json result{{"dialog", run.dialogShown},
                        {"preselected", {{"claim", str(run.claimChoice)}, {"charge", str(run.chargeChoice)}}},
                        {"attempted", run.attempted ? ordered_json(*run.attempted) : ordered_json()},
                        {"snacks", snacks},
                        {"opened", opened}};
    QString error = run.error;
    // When no dialog appeared, the first message shown in its place is the reason, so it replaces
    // run.error. If there was no message either, run.error is kept.
    if (!run.dialogShown && !run.snacks.isEmpty())
        error = run.snacks.front().first;
    // On an error the function stops before the database is read. Otherwise links from an earlier
    // run in the same project could look like the outcome of this one.
    if (!error.isEmpty()) {
        result["error"] = str(error);
        return result;
    }
    // The outcome is read back from storage and not taken from the dialog, so the report shows
    // what was really saved.
    ControllingWorkflowRepository workflow(ZarnDatabase::instance());
    const ZarnRows links = workflow.damageLinks(project.id);
    // Only the first link is reported. A project without links gives a result without "claim",
    // "charge", "files" and "notice".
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
        // Kept in a local because it is needed twice: for the charge's cost item and to find the
        // notice that belongs to the charge.
        const QString chargeId = link.text(QStringLiteral("charge_change_id"));
        // Runs once for the claim and once for the charge, adding "zarnId" to the objects created
        // just above. Both change orders have their cost item looked up with the same statement.
        for (const auto& [key, id] :
             {std::pair{"claim", link.text(QStringLiteral("claim_change_id"))}, std::pair{"charge", chargeId}})
            result[key]["zarnId"] =
                str(ZarnDatabase::instance()
                        .database()
                        .scalar(QStringLiteral("SELECT zarn_id FROM ava_change_order_items WHERE change_order_id = ?"),
                                {id})
                        .toString());
        // Notices are fetched for the whole project, so the one for this charge is picked by its
        // change order id. The first match ends the loop; without a match "files" and "notice" are
        // missing from the result.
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
    // The letter is the text the run captured on screen, not a stored value. It is reported even
    // when no link was found.
    if (run.noticeShown)
        result["letter"] = {{"title", str(run.noticeTitle)}, {"body", str(run.noticeBody)}};
    return result;
}

// Optionally marks one notice as sent, optionally takes a picture of the real dialog, then lists
// the project's notices from the database. The order matters: both the picture and the list are
// made after the marking and so show the new status.
ordered_json notices(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("sent"),
                                                              QStringLiteral("theme"), QStringLiteral("shot")});
    const QString projectId = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ControllingWorkflowRepository workflow(ZarnDatabase::instance());
    // The notice is addressed by its own id, independent of --project, and the change is recorded
    // under the current actor.
    if (const std::optional<QString> sent = args.option(QStringLiteral("sent")))
        workflow.markNoticeSent(sent->trimmed(), ControllingActor::current());
    // The theme matters only for the picture, so it is applied in this branch and --theme has no
    // effect without --shot.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        probeApplyThemeOption(args);
        QWidget host;
        host.resize(900, 680);
        host.show();
        showNoticesDialog(&host, projectId);
        QDialog* dialog = nullptr;
        // The dialog may appear and fill in after the call returns, so it is looked up again on
        // each check. It counts as ready when it has either its empty hint or its first row; a
        // picture taken sooner could show an unfinished list.
        ZarnSettle::until([&] {
            dialog = DamageDialogDriver::openDialog(QStringLiteral("notices"));
            return dialog && (dialog->findChild<QWidget*>(QStringLiteral("notices.empty")) ||
                              dialog->findChild<QWidget*>(QStringLiteral("notices.row.0")));
        });
        // The null test comes first, so grab() is not called when the wait ended without a dialog.
        // A failed save gives the same error.
        if (!dialog || !dialog->grab().save(*shot))
            throw ZarnError(QStringLiteral("Das Bild „%1“ konnte nicht gespeichert werden.").arg(*shot));
    }
    ordered_json list = ordered_json::array();
    for (const ZarnRow& notice : workflow.notices(projectId)) {
        // Only the exact text "sent" counts as sent. Any other status gets the draft icon and
        // "sentButton": true, so a status added later would be shown as unsent.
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

// A project with one contract per firm (each with an address and its items on the first two
// cost items of the ZARNOVA structure, the later firms' items larger) and change orders on the
// first contract.
ordered_json seed(const QStringList& arguments)
{
    // None of these options is a flag. Except for --project they have defaults, so --project alone
    // gives a usable project.
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("number"), QStringLiteral("name"),
                                        QStringLiteral("firms"), QStringLiteral("change-orders")});
    const QString projectId = probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    // Empty parts are dropped, so "A,,B" gives two firms. The order counts: the first firm
    // receives the change orders and the last one the newest contract.
    const QStringList firms = args.option(QStringLiteral("firms"))
                                  .value_or(QStringLiteral("Estrich Huber,Installateur Berger"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int changeOrders = args.intOption(QStringLiteral("change-orders")).value_or(0);
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository repository(database);
    // Must run before the items are read, because a new database may not hold the cost structure
    // yet.
    MasterClassificationService(repository).ensureSeeded();
    const ZarnRows items = repository.classificationRows(2, {}, QStringLiteral("ZARNOVA"));
    // Guards the access to items[0] and items[1] below, and stops before anything of the project
    // is written.
    if (items.size() < 2)
        throw ZarnError(QStringLiteral("Die ZARNOVA-Kostenstruktur enthält keine zwei Kostenpositionen."));
    const QString first = items[0].text(QStringLiteral("zarn_id"));
    const QString second = items[1].text(QStringLiteral("zarn_id"));
    // The project and its contracts are created inside one transaction. The return type is spelled
    // out because the lambda returns a braced list, from which C++ cannot deduce a type.
    return database.database().transaction([&](ZarnExecutor& tx) -> ordered_json {
        CostFixture fixture(database, projectId);
        fixture.project(args.option(QStringLiteral("number")).value_or(QStringLiteral("24-001")),
                        args.option(QStringLiteral("name")).value_or(QStringLiteral("Wohnbau Nord")));
        ordered_json contracts = ordered_json::array();
        for (int i = 0; i < firms.size(); ++i) {
            const QString firm = firms[i].trimmed();
            // Amounts grow with the position of the firm. The first has a contract of 50000 with
            // items of 10000 and 15000, the second 100000 with 20000 and 30000. The firms can thus
            // be told apart by their figures.
            const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), firm, 50000.0 * (i + 1));
            fixture.contractItem(chain, first, 10000.0 * (i + 1));
            fixture.contractItem(chain, second, 15000.0 * (i + 1));
            // One day apart, so the newest contract is the last firm.
            tx.execute(QStringLiteral("UPDATE ava_contracts SET contract_date = ? WHERE id = ?"),
                       {QStringLiteral("2026-03-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')), chain.contractId});
            // Lower case and without blanks, so "Estrich Huber" becomes "estrichhuber" before the
            // domain is added. It is stored with the bidder behind the contract, since the
            // contract is reached by id and the address belongs to the firm.
            const QString mail = firm.toLower().remove(QLatin1Char(' ')) + QStringLiteral("@example.at");
            tx.execute(QStringLiteral("UPDATE ava_bidders SET email = ? WHERE id = (SELECT bidder_id FROM "
                                      "ava_contracts WHERE id = ?)"),
                       {mail, chain.contractId});
            // Only the first firm's contract gets change orders. With --change-orders 3 it has
            // three open ones of 500 on the first cost item; with the default of 0 the inner loop
            // does nothing.
            if (i == 0)
                for (int n = 0; n < changeOrders; ++n)
                    fixture.changeOrder(chain, QStringLiteral("open"), first, 500);
            // The contract code is read back through the same transaction, because the chain is
            // used here only for the contract's id. front() relies on the contract having just
            // been created.
            contracts.push_back(
                {{"id", str(chain.contractId)},
                 {"code", str(tx.rawQuery(QStringLiteral("SELECT contract_code FROM ava_contracts WHERE id = ?"),
                                          {chain.contractId})
                                  .front()
                                  .text(QStringLiteral("contract_code")))},
                 {"firm", str(firm)},
                 {"email", str(mail)}});
        }
        // The two cost item ids are returned as well, so a caller can pass one of them to damage
        // --zarn-id.
        return {{"project", str(projectId)}, {"contracts", contracts}, {"zarnIds", {str(first), str(second)}}};
    });
}

} // namespace

// Entries give the command word, its usage line, its description and the function that runs it. A
// new option has to be added both to the usage line here and to the parse call of its function.
QList<ZarnToolCommand> probeDamageCommands()
{
    return {
        {QStringLiteral("damage"),
         QStringLiteral(
             "damage --project <P> --claim <AU-…> --charge <AU-…> --title <T> --amount <Text> --cause <T> "
             "--zarn-id <Z> [--approved] [--no-notice] [--email <E>] [--theme light|dark] [--shot <Präfix>]"),
         QStringLiteral("Nachtrag mit Schadensumlage über den Dialog: Prüfungen, Nachtrag und Belastung, Mitteilung "
                        "als PDF und E-Mail-Entwurf"),
         damage},
        {QStringLiteral("damage-seed"),
         QStringLiteral("damage-seed --project <P> [--number <N>] [--name <T>] [--firms <A,B,…>] "
                        "[--change-orders <N>]"),
         QStringLiteral("Projekt mit einem Auftrag je Firma und Nachträgen am ersten, für die Schadensumlage"), seed},
        {QStringLiteral("notices"),
         QStringLiteral("notices --project <P> [--sent <Mitteilungs-ID>] [--theme light|dark] [--shot <png>]"),
         QStringLiteral("Mitteilungen an Firmen, wie die Liste sie zeigt; --sent markiert eine als versendet"),
         notices},
    };
}
