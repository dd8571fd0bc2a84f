// The table of main window operations: one line adds one.
#include "probe_shell_ops.h"

#include "core/util/zarn_error.h"
#include "shell/shell_project_delete.h"
#include "shell/zarnova_shell.h"

#include <algorithm>
#include <functional>

namespace {

// Runs an operation on the main window's state by its name, through a static table that pairs each
// name with a function. known() and names() read the same table that run() dispatches on, so a new
// entry reaches all three. run() cuts the call text at its first colon and hands the rest to the
// entry found.
struct Op {
    const char* member;
    std::function<void(ZarnovaShellState& state, const QString& argument)> run;
};

ProjectInfo projectOf(ZarnovaShellState& state, const QString& id)
{
    const auto found =
        std::find_if(state.projects.begin(), state.projects.end(), [&](const ProjectInfo& p) { return p.id == id; });
    if (found == state.projects.end())
        throw ZarnError(QStringLiteral("Kein Projekt mit der Kennung „%1“.").arg(id));
    // Returned by value, so the project stays usable while the deletion changes state.projects.
    return *found;
}

const QList<Op>& ops()
{
    static const QList<Op> table = {
        {"deleteAllProjects", [](ZarnovaShellState& s, const QString&) { ShellProjectDelete::deleteAllProjects(s); }},
        {"deleteProject",
         [](ZarnovaShellState& s, const QString& id) { ShellProjectDelete::deleteProject(s, projectOf(s, id)); }},
    };
    return table;
}

} // namespace

bool ProbeShellOps::known(const QString& member)
{
    return std::any_of(ops().begin(), ops().end(), [&](const Op& op) { return member == QLatin1String(op.member); });
}

QStringList ProbeShellOps::names()
{
    QStringList out;
    for (const Op& op : ops())
        out << QString::fromLatin1(op.member);
    return out;
}

void ProbeShellOps::run(ZarnovaShellState& state, const QString& call)
{
    const QString member = call.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon, further colons included: "deleteProject:a:b" gives the
    // argument "a:b", and "deleteAllProjects" gives an empty one.
    const QString argument = call.section(QLatin1Char(':'), 1);
    for (const Op& op : ops())
        if (member == QLatin1String(op.member)) {
            op.run(state, argument);
            return;
        }
    throw ZarnError(QStringLiteral("Unbekannte Operation des Hauptfensters: %1").arg(member));
}
