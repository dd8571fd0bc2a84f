// The AVA page: its seeded material, the page state driven through a scripted host, and the
// master cost item picker.
#include "probe_ava_page.h"
#include "zarn_tool.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_state.h"
#include "costs/ava_standard_libraries.h"
#include "costs/master_cost_item_picker.h"
#include "support/ava_book_fixture.h"
#include "support/ava_fixture.h"
#include "support/worker_settle.h"

#include <QLabel>

namespace {

using ZarnJson::str;

// Trims before the test, so a missing --project and one of blanks end in the same error. Whether
// the project exists is not checked here.
QString requiredProject(const ZarnToolArgs& args)
{
    const QString project = args.option(QStringLiteral("project")).value_or(QString()).trimmed();
    if (project.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --project die Projekt-ID angeben."));
    return project;
}

// Keeps "not set" apart from "set but empty": nullopt becomes JSON null, while an empty text still
// goes out as a string.
ordered_json optionalText(const std::optional<QString>& text)
{
    return text ? ordered_json(str(*text)) : ordered_json(nullptr);
}

} // namespace

ScriptedProbeAvaHost::ScriptedProbeAvaHost(bool confirmAll) : m_confirm(confirmAll) {}

void ScriptedProbeAvaHost::snack(const QString& text)
{
    m_snacks.push_back(str(text));
}

// Answers before it returns, so whatever the page does after the question runs inside this call.
// The dialog is recorded first; a follow-up dialog raised by the answer therefore stands behind it
// in the list.
void ScriptedProbeAvaHost::ask(const AvaQuestion& question, std::function<void(bool)> answer)
{
    QStringList lines;
    // Empty parts are dropped before joining, so they leave no blank lines: lead "A", no text and
    // note "B" give two lines, "A" and "B".
    for (const QString& line : {question.lead, question.text, question.note})
        if (!line.isEmpty())
            lines << line;
    m_dialogs.push_back({{"title", str(question.title)},
                         {"text", str(lines.join(QLatin1Char('\n')))},
                         {"button", str(question.confirmLabel)},
                         {"confirmed", m_confirm}});
    answer(m_confirm);
}

// Answers with `file`, which has to be set before the page asks; left unset, the choice counts as
// cancelled. The confirm flag plays no part here, so the recorded entry has no "confirmed" key.
// The extensions are recorded but not compared with the file.
void ScriptedProbeAvaHost::chooseFile(const QString& title, const QStringList& extensions,
                                      std::function<void(std::optional<QString>)> chosen)
{
    m_dialogs.push_back({{"title", str(title)}, {"text", str(extensions.join(QStringLiteral(", ")))}});
    chosen(file);
}

void ScriptedProbeAvaHost::openFile(const QString& path)
{
    m_opened.push_back(str(path));
}

void ScriptedProbeAvaHost::pickMasterCostItem(const QString& system, const QString& initialSearch,
                                              std::function<void(std::optional<ZarnRow>)> picked)
{
    m_dialogs.push_back({{"title", str(QStringLiteral("ZARNOVA-Zuordnung · ") + system)},
                         {"text", str(initialSearch)},
                         {"confirmed", m_confirm}});
    // A cancelled pick still answers, with nullopt, and leaves the database unqueried.
    if (!m_confirm) {
        picked(std::nullopt);
        return;
    }
    const ZarnRows rows =
        CostControllingRepository(ZarnDatabase::instance()).classificationRows(1, initialSearch, system);
    // A search without a match answers nullopt just like a cancelled one. The two can be told
    // apart in the output: the recorded dialog has "confirmed" true when the search ran and found
    // nothing.
    picked(rows.isEmpty() ? std::nullopt : std::optional<ZarnRow>(rows.front()));
}

// Hands out a copy of the three lists as they stand at the call. The wait conditions below
// therefore call it anew on each check instead of keeping one result.
ordered_json ScriptedProbeAvaHost::json() const
{
    return {{"dialogs", m_dialogs}, {"snacks", m_snacks}, {"opened", m_opened}};
}

ordered_json probeAvaStateJson(const AvaPageState& state)
{
    // Reduces a row to its id, or to null when nothing is open, so that the printed state stays
    // short.
    const auto rowId = [](const std::optional<ZarnRow>& row) {
        return row ? ordered_json(str(row->text(QStringLiteral("id")))) : ordered_json(nullptr);
    };
    // The stage number is used unchecked as the index into the stage titles, so it has to lie
    // within that list.
    return {{"stage", state.stage()},
            {"stageTitle", str(AvaPageRules::stageTitles()[state.stage()])},
            {"openTender", rowId(state.openTender())},
            {"openTenderCode", state.openTender()
                                   ? ordered_json(str(state.openTender()->text(QStringLiteral("tender_code"))))
                                   : ordered_json(nullptr)},
            {"editorAction", optionalText(state.editorAction())},
            {"openLibrary", rowId(state.openLibrary())},
            {"reloadCounter", state.reloadCounter()},
            {"stageTenderId", optionalText(state.stageTenderId())},
            {"selectedOfferId", optionalText(state.selectedOfferId())},
            {"projectCountry", optionalText(state.projectCountry())},
            {"pickerSystem", str(state.pickerSystem())}};
}

ordered_json probeSeedAva(const QString& projectId, const ZarnToolArgs& args)
{
    // Without --until the seeding goes as far as "contracts". An unknown word is refused below,
    // before the database is touched.
    const QString untilText = args.option(QStringLiteral("until")).value_or(QStringLiteral("contracts"));
    const std::optional<AvaFixture::Until> until = AvaFixture::parseUntil(untilText);
    if (!until)
        throw ZarnError(
            QStringLiteral("--until kennt „lv“, „offers“, „award“ und „contracts“, nicht „%1“.").arg(untilText));
    // Leaving --country out is allowed and reaches the fixture as nullopt; giving it with a blank
    // value is an error.
    std::optional<QString> country = args.option(QStringLiteral("country"));
    if (country && country->trimmed().isEmpty())
        throw ZarnError(QStringLiteral("--country braucht einen Ländercode wie „AT“."));
    ZarnDatabase& database = ZarnDatabase::instance();
    const AvaFixture::Seed seed = AvaFixture::seed(database, projectId, *until, country);
    // Takes the same database as the seeding, so this step has to come after it.
    return AvaFixture::toJson(database, seed);
}

namespace {

// The tender of the project with that code or id.
ZarnRow tenderNamed(const QString& projectId, const QString& name)
{
    // Code and id are tested in the same pass over the list, so the first row that matches by
    // either one wins. An unknown name throws, which means callers never have to deal with an
    // empty row.
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId))
        if (row.text(QStringLiteral("tender_code")) == name || row.text(QStringLiteral("id")) == name)
            return row;
    throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein LV „%2“.").arg(projectId, name));
}

ordered_json avaPage(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("project"), QStringLiteral("stage"), QStringLiteral("lv"),
                             QStringLiteral("tender"), QStringLiteral("pick")},
                            {QStringLiteral("yes")});
    const QString projectId = requiredProject(args);
    // Declared before the state, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the host outlives the state.
    ScriptedProbeAvaHost host(args.flag(QStringLiteral("yes")));
    AvaPageState state({projectId, {}, {}});
    state.setHost(&host);
    state.start();
    ZarnSettle::until([] { return true; });
    if (const std::optional<int> stage = args.intOption(QStringLiteral("stage"))) {
        // Checked before the tap, because the stage number later serves as the index into the
        // stage titles when the state is printed.
        if (*stage < 0 || *stage >= AvaPageRules::stageCount)
            throw ZarnError(QStringLiteral("--stage liegt zwischen 0 und 10."));
        state.tapStage(*stage);
    }
    if (const std::optional<QString> lv = args.option(QStringLiteral("lv"))) {
        state.tapNavTender(tenderNamed(projectId, *lv));
        // The tender need not be open when the tap returns. The wait ends when it is open or when
        // the host holds a snack message. The outcome is not checked here: if the tender did not
        // open, "openTender" is null in the output and the snacks are printed beside it.
        ZarnSettle::until([&] { return state.openTender().has_value() || !host.json()["snacks"].empty(); });
    }
    // The option takes a code or an id, but the state wants the id, so the name is looked up
    // first.
    if (const std::optional<QString> tender = args.option(QStringLiteral("tender")))
        state.chooseStageTender(tenderNamed(projectId, *tender).text(QStringLiteral("id")));
    // Stays null without --pick, after a cancelled pick and when the search finds nothing.
    ordered_json picked = nullptr;
    if (const std::optional<QString> search = args.option(QStringLiteral("pick"))) {
        state.pickMasterCostItem(*search, [&](std::optional<ZarnRow> row) {
            if (row)
                picked = {{"zarn_id", str(row->text(QStringLiteral("zarn_id")))},
                          {"display_code", str(row->text(QStringLiteral("display_code")))}};
        });
    }
    ZarnRows tenders;
    // Tells "not answered yet" from "answered with no tenders"; testing the list for emptiness
    // would wait in vain for a project without any.
    bool listed = false;
    // Declared after the two variables the callback writes to, so it is destroyed before them.
    QObject receiver;
    state.tenders(&receiver, [&](ZarnRows rows) {
        tenders = std::move(rows);
        listed = true;
    });
    ZarnSettle::until([&] { return listed; });
    ordered_json navigation = ordered_json::array();
    for (const ZarnRow& row : tenders)
        navigation.push_back(str(AvaPageRules::navTenderLabel(row)));
    // Taken after all the steps above, so it holds the dialogs, snacks and opened files of the
    // whole run in the order they came.
    ordered_json out = host.json();
    out["state"] = probeAvaStateJson(state);
    out["navigation"] = navigation;
    out["stageTender"] = str(AvaPageRules::stageTenderValue(tenders, state.stageTenderId()));
    out["picked"] = picked;
    return out;
}

ordered_json avaPicker(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("profile"), QStringLiteral("search")});
    // Called for its check alone: the command insists on a project, but the picker below does not
    // use the id.
    requiredProject(args);
    CostControllingRepository costs(ZarnDatabase::instance());
    // Has to run before the picker is built, since the picker loads its rows from the
    // classification.
    MasterClassificationService(costs).ensureSeeded();
    const std::optional<QString> profile = args.option(QStringLiteral("profile"));
    const QString system = AvaPageRules::classificationSystemForProfile(profile);
    MasterCostItemPicker picker(system, args.option(QStringLiteral("search")).value_or(QString()));
    picker.show();
    // The rows arrive after show(). Unlike the waits in avaPage, this one is checked, because rows
    // printed too early would look like an empty result.
    if (!ZarnSettle::until([&] { return picker.loaded(); }))
        throw ZarnError(QStringLiteral("Die Klassifikation wurde nicht rechtzeitig geladen."));
    ordered_json rows = ordered_json::array();
    for (const ZarnRow& row : picker.rows()) {
        // Caps the printed rows, not the count: with 35 matches, "count" says 35 and "rows" holds
        // the first 20.
        if (rows.size() >= 20)
            break;
        rows.push_back({{"title", str(row.text(QStringLiteral("display_code")) + QStringLiteral(" · ") +
                                      row.text(QStringLiteral("display_title")))},
                        {"subtitle", str(row.text(QStringLiteral("zarn_id")) + QStringLiteral(" · ") +
                                         row.text(QStringLiteral("name")))}});
    }
    // Looked up by object name, so renaming the label in the picker turns "empty" into null
    // without an error. The visibility test relies on the show() above, as a child of a hidden
    // window does not count as visible.
    const auto* empty = picker.findChild<QLabel*>(QStringLiteral("ava.picker.empty"));
    return {{"title", str(picker.windowTitle())},
            {"system", str(system)},
            {"search", str(picker.searchText())},
            {"count", picker.rows().size()},
            {"empty", empty && empty->isVisible() ? ordered_json(str(empty->text())) : ordered_json(nullptr)},
            {"rows", rows}};
}

} // namespace

ordered_json probeLibraryStage(const QString& verb, const ZarnToolArgs& args)
{
    // Handled before the project is demanded, since writing the sample books needs a folder and no
    // project.
    if (verb == u"fixture") {
        ordered_json paths = ordered_json::array();
        for (const QString& path : AvaBookFixture::writeAssets(args.positional(0, QStringLiteral("<Ordner>"))))
            paths.push_back(str(path));
        return {{"written", paths}};
    }
    const QString projectId = requiredProject(args);
    if (verb == u"install") {
        const std::optional<QString> assets = args.option(QStringLiteral("assets"));
        if (!assets || assets->trimmed().isEmpty())
            throw ZarnError(QStringLiteral("Bitte mit --assets den Ordner der Standardbücher angeben."));
        const int installed = AvaStandardLibraries(AvaStandardLibraries::folder(*assets)).ensureInstalled();
        return {{"project", str(projectId)}, {"installed", installed}};
    }
    // From here on it is the import: any verb other than "fixture" and "install" ends up here.
    const QString file = args.positional(0, QStringLiteral("<Datei>"));
    ScriptedProbeAvaHost host(args.flag(QStringLiteral("yes")));
    // Must be set before importLibraryFile(), because the host answers the file choice from it.
    host.file = file;
    AvaPageState state({projectId, {}, {}});
    state.setHost(&host);
    state.tapStage(AvaPageRules::libraryStage);
    state.importLibraryFile();
    // Done once the library opened, the reading failed or the confirmation was cancelled.
    ZarnSettle::until([&] {
        // Lets the background tasks finish before each look at the state, so the test does not
        // read a half-done import.
        ZarnTask::waitForIdle();
        const ordered_json said = host.json();
        return state.openLibrary() || !said["snacks"].empty() ||
               (said["dialogs"].size() > 1 && !args.flag(QStringLiteral("yes")));
    });
    ordered_json out = host.json();
    out["state"] = probeAvaStateJson(state);
    // A default-built JSON value is null, so "library" is null when nothing was opened.
    out["library"] = state.openLibrary() ? ZarnTool::variantJson(QVariant(*state.openLibrary())) : ordered_json();
    return out;
}

// Makes the two page commands known to the tool. The seeding and library functions are not in this
// list; they are reached through their declarations in the header.
QList<ZarnToolCommand> probeAvaPageCommands()
{
    return {
        {QStringLiteral("ava-page"),
         QStringLiteral("ava-page --project <ID> [--stage <0–10>] [--lv <Code>] [--tender <Code>] [--pick <Suche>] "
                        "[--yes]"),
         QStringLiteral("den Zustand der AVA-Seite nach Tipp auf eine Stufe, ein LV oder ein anderes LV im "
                        "Stufen-Auswahlfeld; Dialoge, Meldungen und geöffnete Dateien"),
         avaPage},
        {QStringLiteral("ava-picker"), QStringLiteral("ava-picker --project <ID> [--profile <Code>] [--search <Text>]"),
         QStringLiteral("die Auswahl der Master-Kostenposition mit Titel und den ersten Zeilen"), avaPicker},
    };
}
