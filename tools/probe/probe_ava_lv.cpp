// The AVA page's LV list through the page state on a scripted host: a new LV, an exchange file
// read into a new or an existing LV, and deletion.
#include "probe_ava_page.h"
#include "zarn_tool.h"

#include "core/ava/ava_lv_import.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_state.h"
#include "support/cost_fixture.h"
#include "support/worker_settle.h"

namespace {

using ZarnJson::str;

// The scripted host with the LV list's dialogs: the new LV dialog answers with the given name,
// messages and import confirmations are kept for the output.
class ScriptedLvHost : public ScriptedProbeAvaHost {
public:
    // confirmAll goes to the base class and is also kept here, because confirmImport answers with
    // it. Without a newLv value the new LV dialog is answered as cancelled, which is what the
    // import and delete commands pass.
    ScriptedLvHost(bool confirmAll, std::optional<AvaNewLvAnswer> newLv)
        : ScriptedProbeAvaHost(confirmAll), m_confirm(confirmAll), m_newLv(std::move(newLv))
    {
    }

    // Answers at once, before returning. The profile code handed in by the page replaces whatever
    // the scripted answer held, so the LV is created with the page's own choice, and the output
    // names that profile. The message is recorded even when the answer is a cancel.
    void newTender(const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer) override
    {
        std::optional<AvaNewLvAnswer> typed = m_newLv;
        if (typed)
            typed->profileCode = profileCode;
        m_messages.push_back({{"title", "Neues Leistungsverzeichnis"}, {"profile", str(profileCode)}});
        answer(typed);
    }
    void inform(const QString& title, const QString& text, bool) override
    {
        m_messages.push_back({{"title", str(title)}, {"text", str(text)}});
    }
    // Records the summary line by line together with the answer it is about to get. The entry is
    // stored before answer runs, since the answer may carry the flow on and produce further
    // messages, which then follow in the right order.
    void confirmImport(const AvaLvImportSummary& summary, std::function<void(bool)> answer) override
    {
        ordered_json findings = ordered_json::array();
        for (const QString& line : summary.diagnostics)
            findings.push_back(str(line));
        ordered_json shown = {{"title", str(summary.title)},
                              {"file", str(summary.fileLine)},
                              {"counts", str(summary.countsLine)},
                              {"norm", str(summary.normLine)},
                              {"warning", str(summary.replaceWarning)},
                              {"check", str(summary.checkLine)},
                              {"findings", findings},
                              {"note", str(summary.note)},
                              {"confirmed", m_confirm}};
        m_messages.push_back(shown);
        answer(m_confirm);
    }

    // Adds the messages to the base class's output. The helpers below take a ScriptedLvHost, not
    // its base, so that the messages are included.
    ordered_json json() const
    {
        ordered_json out = ScriptedProbeAvaHost::json();
        out["messages"] = m_messages;
        return out;
    }

private:
    bool m_confirm;
    std::optional<AvaNewLvAnswer> m_newLv;
    ordered_json m_messages = ordered_json::array();
};

// The project id every command here needs, trimmed; a missing or blank option is an error. The id
// is also given to the cost fixture, as both arguments, before it is returned, so callers run this
// ahead of any lookup of the project's LVs.
QString projectOf(const ZarnToolArgs& args)
{
    const QString project = args.option(QStringLiteral("project")).value_or(QString()).trimmed();
    if (project.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    CostFixture(ZarnDatabase::instance(), project).project(project, project);
    return project;
}

// Finds an LV by its code or its id within one project; the first match in list order is taken. No
// match throws, so callers always hold a real row and fail before a page state exists.
ZarnRow tenderCoded(const QString& projectId, const QString& code)
{
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId))
        if (row.text(QStringLiteral("tender_code")) == code || row.text(QStringLiteral("id")) == code)
            return row;
    throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein LV „%2“.").arg(projectId, code));
}

// The state after the flow, the project's LVs and what the host was asked and told.
ordered_json outcome(const AvaPageState& state, const ScriptedLvHost& host)
{
    // The LVs are read from the database again after the flow, so the list shows what was stored
    // and not what the page state holds in memory.
    ordered_json list = ordered_json::array();
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaTenders(state.project().id))
        list.push_back({{"code", str(row.text(QStringLiteral("tender_code")))},
                        {"title", str(row.text(QStringLiteral("title")))},
                        {"status", str(row.text(QStringLiteral("status")))},
                        {"profile", str(row.text(QStringLiteral("standard_profile")))},
                        {"source", str(row.text(QStringLiteral("source_revision")))},
                        {"description", str(row.text(QStringLiteral("description")))},
                        {"positions", row.int64(QStringLiteral("item_count"))}});
    ordered_json out = host.json();
    out["state"] = probeAvaStateJson(state);
    out["tenders"] = list;
    return out;
}

// Runs `flow` on a fresh page state of the project until `ended` holds.
template <typename Flow>
ordered_json runFlow(const QString& projectId, ScriptedLvHost& host, Flow flow, const std::function<bool()>& ended)
{
    // The state lives only for this call, while the host belongs to the caller and outlives it.
    // Whatever the flow's callbacks write to must also be declared in the caller, as opened and
    // ended are.
    AvaPageState state({projectId, {}, {}});
    state.setHost(&host);
    // The country is loaded and given a round to settle before the flow starts, because a new LV
    // takes its profile from the project's country.
    state.loadProjectCountry();
    ZarnSettle::until([] { return true; });
    flow(state);
    // Each check first lets the worker tasks run out and then asks ended. The condition has to
    // become true on every outcome of a flow, including a declined dialog; lvDelete shows how a
    // flow without a result is covered.
    ZarnSettle::until([&] {
        ZarnTask::waitForIdle();
        return ended();
    });
    // One more round after the end condition, so that work still queued by the last step is done
    // before the outcome is read.
    ZarnSettle::until([] { return true; });
    return outcome(state, host);
}

ordered_json lvNew(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("name"), QStringLiteral("description")});
    const QString projectId = projectOf(args);
    // The middle member, the profile code, stays empty on purpose: the host fills it in when the
    // page opens the dialog.
    const AvaNewLvAnswer answer{args.option(QStringLiteral("name")).value_or(QString()),
                                {},
                                args.option(QStringLiteral("description")).value_or(QString())};
    // A name of blanks only is refused here, before the dialog is scripted. The check trims a
    // copy; the answer keeps the name as typed.
    if (answer.name.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Bitte eine Bezeichnung eingeben."));
    ScriptedLvHost host(true, answer);
    bool opened = false;
    return runFlow(
        projectId, host,
        [&](AvaPageState& state) {
            // Connected before the dialog is opened, since the host answers immediately and a
            // change could otherwise pass unseen. The |= makes the flag stick: once an LV has been
            // open, a later change without one does not reset it. The wait also ends on a snack,
            // which covers a flow that reports a message without opening an LV.
            QObject::connect(&state, &AvaPageState::changed,
                             [&](AvaChanges) { opened |= state.openTender().has_value(); });
            state.newTenderDialog();
        },
        [&] { return opened || !host.json()["snacks"].empty(); });
}

ordered_json lvImport(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("target")}, {QStringLiteral("yes")});
    const QString projectId = projectOf(args);
    const QString file = args.positional(0, QStringLiteral("<Datei>"));
    // Stays empty without --target, which means the file becomes a new LV. With --target the code
    // or id is resolved first, and an unknown one ends the command before anything is read in.
    std::optional<ZarnRow> target;
    if (const std::optional<QString> code = args.option(QStringLiteral("target")))
        target = tenderCoded(projectId, *code);
    ScriptedLvHost host(args.flag(QStringLiteral("yes")), std::nullopt);
    host.file = file;
    // Completion is reported by the callback given to importTenderFile, not by a snack or a change
    // of state.
    bool ended = false;
    ordered_json out = runFlow(
        projectId, host, [&](AvaPageState& state) { state.importTenderFile(target, [&] { ended = true; }); },
        [&] { return ended; });
    ordered_json archive = nullptr;
    // Takes the project's newest archive entry, with the id deciding between equal timestamps. It
    // is not tied to this run: if the import archived nothing, an entry from earlier is shown, or
    // null when the project has none.
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral(
            "SELECT * FROM ava_exchange_files WHERE project_id = ? ORDER BY created_at DESC, id DESC LIMIT 1"),
        {projectId});
    if (!rows.isEmpty())
        archive = {{"tender_id", ZarnJson::orNull(rows.front().optText(QStringLiteral("tender_id")))},
                   {"archived_path", str(rows.front().text(QStringLiteral("archived_path")))},
                   {"sha256_hint", str(rows.front().text(QStringLiteral("sha256_hint")))},
                   {"validation_status", str(rows.front().text(QStringLiteral("validation_status")))},
                   {"findings",
                    ordered_json::parse(rows.front().text(QStringLiteral("diagnostics_json")).toStdString()).size()}};
    out["lastArchive"] = archive;
    return out;
}

// The LV is resolved to a row before the page state exists, so an unknown code fails early. --yes
// decides how the host answers.
ordered_json lvDelete(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("yes")});
    const QString projectId = projectOf(args);
    const ZarnRow tender = tenderCoded(projectId, args.positional(0, QStringLiteral("<Code>")));
    ScriptedLvHost host(args.flag(QStringLiteral("yes")), std::nullopt);
    return runFlow(
        projectId, host, [&](AvaPageState& state) { state.deleteTender(tender); },
        [&] { return !host.json()["snacks"].empty() || !args.flag(QStringLiteral("yes")); });
}

} // namespace

// The handlers sit in the unnamed namespace, so this table is how the rest of the tool reaches
// them. Each entry holds the verb, its usage line, a description and the function; a new option
// has to be added both to the usage text here and to the handler's parse call.
QList<ZarnToolCommand> probeAvaLvCommands()
{
    return {
        {QStringLiteral("lv-new"), QStringLiteral("lv-new --project <ID> --name <Text> [--description <Text>]"),
         QStringLiteral("ein neues LV wie mit „Neues LV“ (Normenkreis aus dem Land des Projekts); die Seite danach"),
         lvNew},
        {QStringLiteral("lv-import"), QStringLiteral("lv-import --project <ID> [--target <Code>] [--yes] <Datei>"),
         QStringLiteral("eine LV-Datei wie mit „Einlesen“ als neues LV oder in das LV <Code>; Dialoge, Meldungen, "
                        "LVs und das Archiv"),
         lvImport},
        {QStringLiteral("lv-delete"), QStringLiteral("lv-delete --project <ID> [--yes] <Code>"),
         QStringLiteral("das LV nach der Rückfrage löschen; Meldungen und die LVs danach"), lvDelete},
    };
}
