/*
 * Holds the 4D state of one open model and is the place where it changes. Setters and finished
 * reads update m_data and emit changed, so a view redraws from data() and keeps no copy of the
 * truth. Commands for the viewer go out through send4d after that signal. Reads and link changes
 * run through ZarnAsync, and a link change ends by reading the lists again instead of patching
 * them here.
 */
#include "bim/ifc_3d_4d_links.h"

#include "core/bim/ifc_3d_page_state.h"
#include "core/data/bim/bim_schedule_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_clock.h"

#include <utility>

namespace {

// Tasks and links travel together, so both lists are replaced in one step and the view sees no mix
// of two reads.
struct Loaded4d {
    QList<BimTask> tasks;
    QList<BimTaskLink> links;
};

} // namespace

// The page state is also the QObject parent, so it owns this object and m_state stays valid for
// its lifetime. When the state replays the paint, the colours are sent again only if they are
// switched on.
Ifc3d4dLinks::Ifc3d4dLinks(Ifc3dPageState& state) : QObject(&state), m_state(state)
{
    connect(&m_state, &Ifc3dPageState::replayingPaint, this, [this] {
        if (m_data.paint)
            send4d();
    });
}

// Looks among the state's direct children, so repeated calls with one state return the same
// object.
Ifc3d4dLinks& Ifc3d4dLinks::of(Ifc3dPageState& state)
{
    if (auto* found = state.findChild<Ifc3d4dLinks*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new Ifc3d4dLinks(state);
}

// Reading needs both ids; without a project or a model, load4d starts nothing.
bool Ifc3d4dLinks::stored() const
{
    return !m_state.args().projectId.isEmpty() && !m_state.args().modelId.isEmpty();
}

void Ifc3d4dLinks::load4d(std::function<void()> then)
{
    if (!stored())
        return;
    // Each read takes the next number. If reads 1 and 2 are under way, m_loads is 2, and read 1
    // ending last is dropped because 1 differs from 2.
    const int generation = ++m_loads;
    ZarnAsync::run(
        this,
        [project = m_state.args().projectId, model = m_state.args().modelId] {
            BimScheduleRepository repo(ZarnDatabase::instance());
            return Loaded4d{repo.tasks(project), repo.links(project, model)};
        },
        [this, generation, then](Loaded4d loaded) {
            // An older read that ends after a newer one would put back what the newer replaced.
            if (generation != m_loads)
                return;
            setLoaded(std::move(loaded.tasks), std::move(loaded.links));
            if (then)
                then();
        },
        [then](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("4D nicht lesbar: ") + ErrorLog::describe(error));
            if (then)
                then();
        });
}

void Ifc3d4dLinks::setLoaded(QList<BimTask> tasks, QList<BimTaskLink> links)
{
    m_data.tasks = std::move(tasks);
    m_data.links = std::move(links);
    // A day that is already set survives later reads; with an empty task list it stays unset, so
    // the next read that finds tasks can still choose it.
    if (!m_data.day && !m_data.tasks.isEmpty())
        m_data.day = Ifc3d4dRules::clamped(m_data.tasks, ZarnClock::nowLocal());
    emit changed();
    if (m_data.paint)
        send4d();
}

void Ifc3d4dLinks::setDay(const ZarnDateTime& day)
{
    m_data.day = Ifc3d4dRules::clamped(m_data.tasks, day);
    emit changed();
    send4d();
}

void Ifc3d4dLinks::setPaint(bool on)
{
    m_data.paint = on;
    emit changed();
    send4d();
}

void Ifc3d4dLinks::setSearch(const QString& text)
{
    // Text that is already set emits nothing and so costs no refresh.
    if (text == m_data.search)
        return;
    m_data.search = text;
    emit changed();
}

void Ifc3d4dLinks::tapTask(const QString& taskId)
{
    // There is one openTask, so opening a task closes the one open before, and a second tap on the
    // same task leaves none open. Closing keeps the model's selection as it is.
    if (m_data.openTask == taskId) {
        m_data.openTask.reset();
        emit changed();
        return;
    }
    m_data.openTask = taskId;
    emit changed();
    const QStringList guids = Ifc3d4dRules::guidsOfTask(m_data, taskId);
    if (!guids.isEmpty())
        m_state.selectMany(guids);
}

void Ifc3d4dLinks::linkSelection(const QString& taskId, bool remove, Say say)
{
    const QStringList selection = m_state.selection();
    if (selection.isEmpty())
        return;
    // The label is looked up now, because the task list may have been replaced when the answer
    // arrives. It stays empty for an id that is not in the list.
    QString label;
    for (const BimTask& task : m_data.tasks)
        if (task.id == taskId)
            label = task.label();
    ZarnAsync::run(
        this,
        [selection, remove, taskId, project = m_state.args().projectId, model = m_state.args().modelId] {
            BimScheduleRepository repo(ZarnDatabase::instance());
            return remove ? repo.unlink(selection, model, project, taskId)
                          : repo.link(selection, model, project, taskId);
        },
        [this, label, remove, say](qint64 count) {
            load4d();
            if (say)
                say(Ifc3d4dRules::linkMessage(count, label, remove));
        },
        [remove, say](std::exception_ptr error) {
            ZarnFailure::report(remove ? QStringLiteral("Lösen") : QStringLiteral("Zuordnen"), error, say);
        });
}

void Ifc3d4dLinks::send4d()
{
    m_state.send(Ifc3d4dRules::paintCommand(m_data));
}
