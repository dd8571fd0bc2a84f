// "Projekt fragen" without a window: a question as the parser reads it, and the answer of the
// question engine over the stored items of a project.
#include "probe_clock.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/assistant/project_ask_items.h"
#include "core/assistant/project_question.h"
#include "core/assistant/project_question_engine.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/help/help_library.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "shell/zarnova_shell.h"

namespace {

using ZarnJson::str;

// Turns the words of an `ask` command into JSON, either the parsed form of a question or the
// answer over one project. Both paths join the free words into the question and set up the clock
// before they read the time. The answer path loads the workspace, builds items from the project
// and the stored rows, adds the built-in help articles and hands the whole list to the engine.
// Values that are absent come out as null.
ordered_json askDay(const std::optional<QDate>& day)
{
    return day ? ordered_json(str(day->toString(Qt::ISODate))) : ordered_json();
}

QString askQuestionOf(const ZarnToolArgs& args)
{
    // The question needs no quotes on the command line: the words left after the options are
    // joined with single blanks.
    return args.positional().join(QLatin1Char(' '));
}

ordered_json askParse(const ZarnToolArgs& args)
{
    // `clock` looks unused but has to live until the function returns, and has to be made before
    // nowLocal() is read on the next line.
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(args);
    const ProjectQuestion q = ProjectQuestion::parse(askQuestionOf(args), ZarnClock::nowLocal());
    ordered_json kinds = ordered_json::array();
    for (AskKind kind : q.kinds)
        kinds.push_back(str(askKindName(kind)));
    // Indexed by the integer value of the status, so the order must match the enum; a new status
    // needs a name here, or the index runs past the array.
    static const char* statusNames[] = {"open", "done", "overdue"};
    ordered_json terms = ordered_json::array();
    for (const QString& term : q.terms)
        terms.push_back(str(term));
    // Keyed by term, so a term that occurs twice in `terms` has one entry here.
    ordered_json typed = ordered_json::object();
    for (const QString& term : q.terms)
        typed[ZarnJson::toStd(term)] = str(q.asTyped.value(term));
    return {{"kinds", kinds},
            {"status", q.status ? ordered_json(statusNames[int(*q.status)]) : ordered_json()},
            {"from", askDay(q.from)},
            {"to", askDay(q.to)},
            {"rangeLabel", str(q.rangeLabel)},
            {"house", str(q.house)},
            {"level", str(q.level)},
            {"terms", terms},
            {"asTyped", typed}};
}

ordered_json askAnswer(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(args);
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    probeProject(workspace, projectId);
    QList<AskItem> items = ProjectAskItems::build(projectId, workspace.plans, workspace.projectStructures,
                                                  ProjectAskItems::read(ZarnDatabase::instance(), projectId));
    // Help articles join the same list as the project's items, so the engine can answer with
    // either kind.
    for (const HelpArticle& article : HelpLibrary::builtIn().articles)
        items << ProjectAskItems::ofArticle(article.id, article.title, article.chapter, article.keywords, article.body);
    // Read once and used twice, so the engine and the `overdue` flags below judge by the same
    // moment.
    const ZarnDateTime now = ZarnClock::nowLocal();
    const ProjectAnswer answer = ProjectQuestionEngine::ask(askQuestionOf(args), items, now);
    ordered_json list = ordered_json::array();
    for (const AskItem& item : answer.items)
        list.push_back({{"kind", str(askKindName(item.kind))},
                        {"id", str(item.id)},
                        {"number", str(item.number)},
                        {"title", str(item.title)},
                        {"overdue", item.overdueOn(now.toLocal().date())}});
    return {{"headline", str(answer.headline)}, {"note", str(answer.note)}, {"items", list}};
}

ordered_json ask(const QStringList& words)
{
    // value(0) gives an empty string for an empty list, so a missing verb ends in the error below
    // instead of an out-of-range access.
    const QString verb = words.value(0);
    const ZarnToolArgs args = ZarnToolArgs::parse(words.mid(1), {QStringLiteral("now"), QStringLiteral("project")});
    if (verb == u"parse")
        return askParse(args);
    if (verb == u"answer")
        return askAnswer(args);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „ask %1“: parse oder answer.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeAskCommands()
{
    return {
        {QStringLiteral("ask"),
         QStringLiteral("ask parse <Frage> [--now <Zeit>] | answer --project <P> <Frage> [--now <Zeit>]"),
         QStringLiteral("Projekt fragen: wie eine Frage gelesen wird (Arten, Status, Zeitraum, Haus, Geschoss, "
                        "Suchwörter) und die Antwort über die gespeicherten Einträge eines Projekts"),
         ask},
    };
}
