// The tendering stage: invitations of bidders, their statuses, the procedure and deadlines, the
// deadline badge, as the stage's store and rules give them.
#include "probe_clock.h"
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/ava/ava_tendering_rules.h"
#include "core/data/ava/ava_tendering_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ProbeRows::rowJson;
using ProbeRows::rowsJson;
using ZarnJson::str;

// Runs one action on a project's tendering data and answers with the rows or dates as JSON.
// Options are parsed once, the project is required for each action, and a tender is found by its
// code or id within that project. The repository does the reading and writing, while the tendering
// rules supply the texts, the allowed statuses and the badge. Actions that invite, change a status
// or set the schedule read the data again afterwards, so the answer shows the stored state.
const QString verbs = QStringLiteral("invite, status, send-all, list, schedule, badge");

// Treats a missing option, an empty one and one of blanks alike, as an error that names the
// option. The value comes back trimmed, so callers compare and query without outer spaces.
QString needed(const ZarnToolArgs& args, const QString& name)
{
    const QString value = args.option(name).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw ZarnError(QStringLiteral("Bitte --%1 angeben.").arg(name));
    return value;
}

// The id of the project's tender with that code or id.
QString tenderOf(const ZarnToolArgs& args)
{
    const QString projectId = needed(args, QStringLiteral("project"));
    const QString code = needed(args, QStringLiteral("tender"));
    // The parentheses matter: AND binds tighter than OR, so without them a matching id would be
    // found in any project. The given word is bound twice, once for the code and once for the id.
    // If several tenders match, the one with the lowest rowid is taken.
    const ZarnRows found = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT id FROM ava_tenders WHERE project_id = ? AND (tender_code = ? OR id = ?) "
                       "ORDER BY rowid LIMIT 1"),
        {projectId, code, code});
    if (found.isEmpty())
        throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein LV „%2“.").arg(projectId, code));
    return found.front().text(QStringLiteral("id"));
}

// The short message the stage shows, with the label of its button. An empty action becomes null,
// which means a message without a button.
ordered_json snackJson(const QString& text, const QString& action = {})
{
    return {{"text", str(text)}, {"action", action.isEmpty() ? ordered_json(nullptr) : ordered_json(str(action))}};
}

ordered_json tendering(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(verbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1), {QStringLiteral("project"), QStringLiteral("tender"), QStringLiteral("name"),
                           QStringLiteral("email"), QStringLiteral("phone"), QStringLiteral("invitation"),
                           QStringLiteral("to"), QStringLiteral("procedure"), QStringLiteral("offer-deadline"),
                           QStringLiteral("opening-at"), QStringLiteral("binding-until"), QStringLiteral("now")});
    // Kept in a named variable so that it lasts until the function returns. Unnamed, it would be
    // destroyed at the end of this line, before an action asks for the date.
    const auto clock = fixedClock(args);
    ZarnDatabase& database = ZarnDatabase::instance();
    AvaTenderingRepository repo(database);
    // Comes before the choice of action, so even an unknown action first asks for --project.
    const QString projectId = needed(args, QStringLiteral("project"));
    if (verb == u"invite") {
        const QString tenderId = tenderOf(args);
        // Only a blank name is refused; otherwise it goes to the store as typed, outer spaces
        // included. E-mail and phone may be missing and are then empty.
        const QString name = args.option(QStringLiteral("name")).value_or(QString());
        if (name.trimmed().isEmpty())
            throw ZarnError(QStringLiteral("Bitte einen Firmennamen eingeben."));
        const QString bidder = repo.invite(projectId, tenderId, name, args.option(QStringLiteral("email")).value_or(""),
                                           args.option(QStringLiteral("phone")).value_or(""));
        return {{"bidder", str(bidder)}, {"invitations", rowsJson(repo.invitations(tenderId))}};
    }
    if (verb == u"status") {
        const QString invitationId = needed(args, QStringLiteral("invitation"));
        const QString status = needed(args, QStringLiteral("to"));
        // The status is checked against the rules before anything is read or changed.
        if (!AvaTenderingRules::statuses().contains(status))
            throw ZarnError(
                QStringLiteral("--to kennt „invited“, „sent“, „declined“ und „received“, nicht „%1“.").arg(status));
        // The invitation is given by its id alone, so the join ties it to the project: one of
        // another project's tenders counts as not found. The query also yields the tender, which
        // is why this action needs no --tender.
        const ZarnRows tender = database.database().rawQuery(
            QStringLiteral("SELECT i.tender_id FROM ava_tender_invitations i JOIN ava_tenders t ON t.id = i.tender_id "
                           "WHERE i.id = ? AND t.project_id = ?"),
            {invitationId, projectId});
        if (tender.isEmpty())
            throw ZarnError(QStringLiteral("Im Projekt %1 gibt es keine Einladung „%2“.").arg(projectId, invitationId));
        const QString tenderId = tender.front().text(QStringLiteral("tender_id"));
        // The row is taken from the repository's list because it also carries the bidder's name,
        // used for the message below. An invitation that exists in its table but is absent from
        // that list leaves the row empty, and the action stops before any change.
        ZarnRow row;
        for (const ZarnRow& each : repo.invitations(tenderId))
            if (each.text(QStringLiteral("id")) == invitationId)
                row = each;
        if (row.isEmpty())
            throw ZarnError(QStringLiteral("Der Bieter der Einladung „%1“ fehlt.").arg(invitationId));
        CostControllingRepository costs(database);
        repo.setStatus(row, status, costs, projectId);
        // row still holds the values from before the change, so the list is read a second time for
        // the answer.
        ZarnRow now;
        for (const ZarnRow& each : repo.invitations(tenderId))
            if (each.text(QStringLiteral("id")) == invitationId)
                now = each;
        // Only the status received brings a message, with a button that leads to the offers; for
        // the others snack is null.
        return {{"invitation", rowJson(now)},
                {"snack", status == u"received"
                              ? snackJson(AvaTenderingRules::receivedSnack(row.text(QStringLiteral("bidder_name"))),
                                          QStringLiteral("Zu Angeboten"))
                              : ordered_json(nullptr)}};
    }
    if (verb == u"send-all") {
        // The number of changed invitations is returned as such and also put into the message
        // text.
        const int changed = repo.markAllSent(tenderOf(args));
        return {{"changed", changed}, {"snack", snackJson(AvaTenderingRules::sentAllSnack(changed))}};
    }
    if (verb == u"list")
        return rowsJson(repo.invitations(tenderOf(args)));
    // Reads the tender afresh and gives each date twice, as stored and as the rules word it. The
    // procedure likewise appears as stored and as the choice the rules derive from it.
    const auto tenderDates = [&](const QString& tenderId) {
        const ZarnRow tender = repo.tender(tenderId);
        ordered_json out = ordered_json::object();
        out["procedure"] = str(tender.text(QStringLiteral("procedure")));
        for (const char* column : {"offer_deadline", "opening_at", "binding_until"}) {
            const QString value = tender.text(QLatin1String(column));
            out[column] = {{"value", str(value)}, {"text", str(AvaTenderingRules::dateText(value))}};
        }
        out["procedure_choice"] = str(AvaTenderingRules::procedureChoice(tender.text(QStringLiteral("procedure"))));
        return out;
    };
    if (verb == u"schedule") {
        const QString tenderId = tenderOf(args);
        // The options are passed on as optionals, so one that was not given stays distinct from
        // one given as an empty text. The order must follow the fields of Schedule: procedure,
        // offer deadline, opening, binding date.
        AvaTenderingRepository::Schedule values{
            args.option(QStringLiteral("procedure")), args.option(QStringLiteral("offer-deadline")),
            args.option(QStringLiteral("opening-at")), args.option(QStringLiteral("binding-until"))};
        repo.setSchedule(tenderId, values);
        return tenderDates(tenderId);
    }
    if (verb == u"badge") {
        // The badge depends on the stored offer deadline and on today's date, and today is
        // returned too, so the result can be judged from the answer alone. Without a badge both
        // text and tone are null.
        const ZarnRow tender = repo.tender(tenderOf(args));
        const std::optional<AvaTenderingRules::Badge> badge =
            AvaTenderingRules::deadlineBadge(tender.text(QStringLiteral("offer_deadline")), ZarnClock::today());
        return {{"offer_deadline", str(tender.text(QStringLiteral("offer_deadline")))},
                {"today", str(ZarnClock::today().toString(Qt::ISODate))},
                {"text", badge ? ordered_json(str(badge->text)) : ordered_json(nullptr)},
                {"tone", badge ? ordered_json(str(AvaTenderingRules::toneName(badge->tone))) : ordered_json(nullptr)}};
    }
    // Both texts go into one arg call, which fills the places in a single pass; a %2 typed as part
    // of the action would stay as it is.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, verbs));
}

} // namespace

// The usage text repeats the action names held in verbs, so a new action has to be added in both
// places as well as in the branches.
QList<ZarnToolCommand> probeTenderingCommands()
{
    return {
        {QStringLiteral("tendering"),
         QStringLiteral("tendering invite --project <ID> --tender <Code> --name <N> [--email <E>] [--phone <P>] | "
                        "status --project <ID> --invitation <ID> --to <invited|sent|declined|received> | "
                        "send-all --project <ID> --tender <Code> | list --project <ID> --tender <Code> | "
                        "schedule --project <ID> --tender <Code> [--procedure <P>] [--offer-deadline <D>] "
                        "[--opening-at <T>] [--binding-until <D>] | badge --project <ID> --tender <Code> [--now <T>]"),
         QStringLiteral("Ausschreibung: Bieter einladen, Stand ändern, alle als versendet markieren, Bieterliste, "
                        "Verfahren und Fristen, Fristanzeige"),
         tendering},
    };
}
