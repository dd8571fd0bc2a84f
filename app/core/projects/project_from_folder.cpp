/*
 * Turns a folder on disk into a project in two stages. First the folder is scanned on a worker and
 * a few of its IFC models are asked, one at a time, for a place and a name, so that empty fields
 * can be proposed. Then a run object takes the confirmed request through a fixed chain: backup,
 * project record, profile, plans, models, closing line. Each step starts the next from its own
 * completion, so the steps do not overlap, and the members of the run carry the state between
 * them. A failed step ends the run through fail().
 */
#include "core/projects/project_from_folder.h"

#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/plans/plan_folder_scan.h"
#include "core/plans/plan_import.h"
#include "core/projects/project_lifecycle.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace {

// Compared literally with FolderModel::discipline in modelsToTry, so a different spelling there or
// here would silently end the preference.
const QString architecture = QStringLiteral("Architektur");

// The remembered reading between its worker steps.
struct ReadingState {
    // Holds the caller's fields from the start and the content once the scan is back. It is moved
    // out into done, so nothing may read it after that call.
    ProjectFolderReading reading;
    // The shortlist from modelsToTry, which tryModel walks by index.
    std::vector<FolderModel> models;
    // Stays unset until a model gives a project name that is not blank.
    std::optional<QString> firstName;
    // Turns null when the receiver is destroyed, which is how tryModel notices that nobody is left
    // to report to.
    QPointer<QObject> receiver;
    std::function<void(ProjectFolderReading)> done;
    std::function<void(QString)> failed;
};

// Wraps an error of the scan for the user. A single unreadable model does not come through here,
// because tryModel just moves on to the next one.
QString readingFailed(const QString& message)
{
    return QStringLiteral("Ordner konnte nicht gelesen werden: ") + message;
}

// Asks the model at index and goes on from its callback, so the models are read one after another.
// The lambdas hold the shared pointer and thereby keep the state alive between the steps. An index
// at or past the end means the search is over: with three models, index 3 is reached after the
// last miss or by a direct jump after a hit.
void tryModel(const std::shared_ptr<ReadingState>& state, std::size_t index)
{
    // The receiver may have gone while the previous model was read; the search then stops without
    // calling done or failed.
    if (!state->receiver)
        return;
    // An empty shortlist meets this at index 0, so a folder without models still delivers a
    // reading.
    if (index >= state->models.size()) {
        // Has to run before the move below, which gives fields and content away.
        ProjectFolderProposal::complete(state->reading.fields, state->firstName, state->reading.content);
        state->done(std::move(state->reading));
        return;
    }
    IfcModelReader::readFile(
        state->models[index].path, state->receiver,
        [state, index](const IfcModelSummary& summary) {
            // A hit continues with the list's size as index, which takes the finishing branch
            // above and leaves the remaining models unread.
            if (ProjectFolderProposal::offer(state->reading.fields, state->firstName, summary.project, summary.site))
                tryModel(state, state->models.size());
            else
                tryModel(state, index + 1);
        },
        // A model that cannot be read proposes nothing.
        [state, index](const QString&) { tryModel(state, index + 1); });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ProjectFolderProposal

std::optional<QString> ProjectFolderProposal::folderRefusal(const QString& path)
{
    // Trimmed as read trims it, so a path accepted here with blanks around it is the same one that
    // gets scanned.
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isDir())
        return QStringLiteral("Ordner nicht gefunden.");
    return std::nullopt;
}

std::vector<FolderModel> ProjectFolderProposal::modelsToTry(const ProjectFolderContent& content)
{
    std::vector<FolderModel> models = content.newestModels();
    // Discipline outranks size: Architektur 90, another discipline 10 and Architektur 40 come out
    // as Architektur 40, Architektur 90, then the 10. The sort is stable, so models equal in both
    // keep the order newestModels gave them.
    std::stable_sort(models.begin(), models.end(), [](const FolderModel& a, const FolderModel& b) {
        const bool aFirst = a.discipline == architecture;
        const bool bFirst = b.discipline == architecture;
        // Discipline decides only when exactly one of the two is architecture. Returning true for
        // two equals would break the strict ordering the sort relies on.
        if (aFirst != bFirst)
            return aFirst;
        return a.size < b.size;
    });
    // Cut after sorting, so the models at the end of the order drop out. The size test matters,
    // since resize on a shorter list would append blank models.
    if (models.size() > std::size_t(modelsTried))
        models.resize(modelsTried);
    return models;
}

// Without a place the fields stay as they are and only the name is remembered. With one, a name
// and location already entered survive, while the country is replaced.
bool ProjectFolderProposal::offer(ProjectFolderFields& fields, std::optional<QString>& firstName,
                                  const QString& project, const QString& site)
{
    // Remembered even if this model names no place, so that complete has a name to fall back on
    // when the whole search finds none.
    if (!firstName && !project.trimmed().isEmpty())
        firstName = project;
    // Both names are searched as one text, so the place may stand in either: project "Haus A" and
    // site "Vaduz" are searched as "Haus A, Vaduz".
    const std::optional<FolderLocation> place = ProjectFolderScan::location(project + QStringLiteral(", ") + site);
    if (!place)
        return false;
    if (fields.name.trimmed().isEmpty())
        fields.name = ProjectFolderScan::projectName(project);
    if (fields.location.trimmed().isEmpty())
        fields.location = place->label();
    // The field starts out as "LI", so an emptiness test like the two above would keep the found
    // country from ever getting in.
    fields.country = place->country;
    return true;
}

void ProjectFolderProposal::complete(ProjectFolderFields& fields, const std::optional<QString>& firstName,
                                     const ProjectFolderContent& content)
{
    if (fields.name.trimmed().isEmpty() && firstName)
        fields.name = ProjectFolderScan::projectName(*firstName);
    // Independent of whether a place was found. numberFrom looks at all models of the content, not
    // just at the shortlist that was read.
    if (fields.number.trimmed().isEmpty())
        if (const std::optional<QString> number = numberFrom(content))
            fields.number = *number;
}

std::optional<QString> ProjectFolderProposal::numberFrom(const ProjectFolderContent& content)
{
    // The code needs at least three characters before the hyphen: "B12-EG.IFC" gives "B12", while
    // "EG-01.IFC" gives nothing because "EG" is too short.
    static const QRegularExpression code(QStringLiteral("^([A-Z][A-Z0-9]{2,})-"));
    QStringList paths;
    for (const FolderModel& model : content.models)
        paths << model.path;
    // Path order, so that the same folder always proposes the same number.
    std::sort(paths.begin(), paths.end());
    QHash<QString, int> counts;
    // QHash iterates in no fixed order, so the codes are also listed as they are first met; the
    // choice below walks this list to stay repeatable.
    QStringList order;
    for (const QString& path : paths) {
        const FolderModel named{path};
        // Upper-cased first, so "abc1-eg.ifc" and "ABC1-OG.ifc" count for the same code.
        const QRegularExpressionMatch match = code.match(named.fileName().toUpper());
        if (!match.hasMatch())
            continue;
        const QString found = match.captured(1);
        if (!counts.contains(found))
            order << found;
        ++counts[found];
    }
    std::optional<QString> best;
    // Strictly greater, so a tie keeps the earlier code: counts of 2, 3 and 3 in this order pick
    // the second.
    for (const QString& found : order)
        if (!best || counts.value(found) > counts.value(*best))
            best = found;
    return best;
}

QString ProjectFolderProposal::summary(const ProjectFolderContent& content)
{
    // All five arguments are numbers, so the chained arg calls cannot mistake inserted text for a
    // later placeholder.
    QString line = QStringLiteral("%1 PDF · %2 IFC-Modelle (neuester Stand: %3) · %4 DWG · %5 DXF")
                       .arg(content.pdfCount)
                       .arg(content.models.size())
                       .arg(content.newestModels().size())
                       .arg(content.dwgCount)
                       .arg(content.dxfCount);
    const QStringList buildings = content.buildings();
    if (!buildings.isEmpty())
        line += QStringLiteral(" · Häuser ") + buildings.join(QStringLiteral(", "));
    return line;
}

void ProjectFolderProposal::read(const QString& root, const ProjectFolderFields& fields, QObject* receiver,
                                 std::function<void(ProjectFolderReading)> done, std::function<void(QString)> failed)
{
    auto state = std::make_shared<ReadingState>();
    state->reading.fields = fields;
    state->receiver = receiver;
    state->done = std::move(done);
    state->failed = std::move(failed);
    // Cleaned here and copied into the worker's lambda, so the worker touches neither the caller's
    // string nor the shared state.
    const QString path = QDir::cleanPath(root.trimmed());
    ZarnTask::run(
        receiver, [path] { return ProjectFolderScan::scan(path); },
        [state](ProjectFolderContent content) {
            // The shortlist comes before the move; the other way round it would be built from
            // content already given away.
            state->models = modelsToTry(content);
            state->reading.content = std::move(content);
            tryModel(state, 0);
        },
        [state](std::exception_ptr error) { state->failed(readingFailed(ZarnFailure::message(error))); });
}

// ---------------------------------------------------------------------------------------------
// ProjectFromFolderRun

ProjectFromFolderRun::ProjectFromFolderRun(std::shared_ptr<ProjectFromFolderHost> host,
                                           ProjectFromFolderRequest request, QObject* parent)
    : QObject(parent), m_hostHold(std::move(host)), m_host(*m_hostHold), m_request(std::move(request)),
      m_profile(UnifiedCore::ProjectStandardProfile::forCountry(m_request.country))
{
}

std::optional<QString> ProjectFromFolderRun::refusal(const ZarnWorkspace& workspace, const QString& number,
                                                     const QString& name)
{
    if (number.trimmed().isEmpty() || name.trimmed().isEmpty())
        return QStringLiteral("Projektnummer und Projektname sind Pflichtfelder.");
    try {
        // Answers by throwing. Only ZarnError becomes a refusal text; other exceptions pass on to
        // the caller.
        workspace.checkProjectNumber(number.trimmed());
    } catch (const ZarnError& error) {
        return error.message();
    }
    return std::nullopt;
}

ProjectInfo ProjectFromFolderRun::projectRecord(const ProjectFromFolderRequest& request, qint64 stamp,
                                                const QDate& today)
{
    ProjectInfo record;
    // The id rests on the stamp alone, so two records need two different stamps; createProject
    // passes uniqueMicros().
    record.id = QStringLiteral("project-") + QString::number(stamp);
    record.number = request.number.trimmed();
    record.name = request.name.trimmed();
    record.location = request.location.trimmed();
    record.client = request.client.trimmed();
    record.projectManager = request.projectManager.trimmed();
    record.type = QStringLiteral("Neubau");
    record.phase = request.phase;
    record.status = QStringLiteral("Aktiv");
    record.startDate = today.toString(QStringLiteral("dd.MM.yyyy"));
    record.description = QStringLiteral("Angelegt aus dem Projektordner ") + request.content.root;
    record.colorValue = ProjectInfo::defaultColor;
    // All five fields below come from one profile, so they fit together. The run builds m_profile
    // from the same country, which keeps the record and the separately stored profile in
    // agreement.
    const auto profile = UnifiedCore::ProjectStandardProfile::forCountry(request.country);
    record.countryProfile = profile.countryCode();
    record.classificationSystem = profile.classificationSystem();
    record.librarySystem = profile.librarySystem();
    record.exchangeFormat = profile.exchangeFormat();
    record.currency = profile.currency();
    return record;
}

QString ProjectFromFolderRun::seconds(qint64 milliseconds)
{
    // Rounds to the nearest tenth in integers: 12340 + 50 = 12390 gives 123 tenths and "12.3",
    // while 12350 gives 124 and "12.4". Negative input counts as 0.
    const qint64 tenths = (std::max<qint64>(0, milliseconds) + 50) / 100;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

void ProjectFromFolderRun::add(const QString& line)
{
    m_log << line;
    emit changed();
}

// Removes without a signal and lets add() send the only one, so listeners do not see the log in
// between. On an empty log it just adds.
void ProjectFromFolderRun::replaceLast(const QString& line)
{
    if (!m_log.isEmpty())
        m_log.removeLast();
    add(line);
}

void ProjectFromFolderRun::start()
{
    // The flag is not reset, not even by a failure, so one object makes at most one project;
    // another attempt needs a new object.
    if (m_started)
        return;
    m_started = true;
    // Started ahead of the backup, so the closing time includes it.
    m_timer.start();
    add(QStringLiteral("Projekt wird angelegt …"));
    backup();
}

// Comes before any change to the workspace: if the backup throws, the run ends and no project has
// been added.
void ProjectFromFolderRun::backup()
{
    ZarnAsync::run(
        this,
        [] { return WorkspaceRepository(ZarnDatabase::instance()).backupDatabase(QString::fromLatin1(backupReason)); },
        [this](const std::optional<QString>& file) {
            // An empty value is no failure; the run goes on without a backup file.
            m_backupFile = file;
            createProject();
        },
        [this](std::exception_ptr error) { fail(QStringLiteral("Datensicherung"), ZarnFailure::message(error)); });
}

// Three writes in order: the record into the workspace, the workspace saved, then the profile. The
// plans start only after the profile is stored.
void ProjectFromFolderRun::createProject()
{
    const ProjectInfo record = projectRecord(m_request, ZarnIdFactory::uniqueMicros(), ZarnClock::today());
    try {
        m_host.addActiveProject(record);
    } catch (const std::exception&) {
        fail(QStringLiteral("Projekt anlegen"), ZarnFailure::message(std::current_exception()));
        return;
    }
    // Set only after the host has taken the project, so projectId() stays empty when adding it
    // failed.
    m_projectId = record.id;
    const QPointer<ProjectFromFolderRun> self(this);
    // save takes a bare callback without a receiver, so the QPointer has to tell whether this run
    // still exists when it comes.
    m_host.workspace().save([self] {
        if (!self)
            return;
        // Id and profile are copied into the task, so the database work does not read this object.
        ZarnAsync::run(
            self, [id = self->m_projectId, profile = self->m_profile] { ProjectLifecycle::storeProfile(id, profile); },
            [self] {
                self->add(QStringLiteral("Projekt angelegt (%1 · %2 · %3)")
                              .arg(self->m_profile.countryCode(), self->m_profile.classificationSystem(),
                                   self->m_profile.currency()));
                self->takePlans();
            },
            [self](std::exception_ptr error) {
                self->fail(QStringLiteral("Normprofil speichern"), ZarnFailure::message(error));
            });
    });
}

void ProjectFromFolderRun::takePlans()
{
    if (!m_request.takePlans) {
        takeModels();
        return;
    }
    add(QStringLiteral("Pläne werden gelesen …"));
    // The project is new: per plan code the first revision becomes a plan, the others revisions.
    const PlanFolderScan::ExistingPlanRevisions none = [](const PlanImportKey&) {
        return std::optional<QStringList>();
    };
    ZarnTask::run(
        this,
        [root = m_request.content.root, none] {
            // Keeps just the two actions that bring something in, which lets the counting below
            // get by with a single test.
            std::vector<PlanImportCandidate> marked;
            for (PlanImportCandidate& candidate : PlanFolderScan::scan(root, none))
                if (candidate.selected && (candidate.action == PlanImportAction::newPlan ||
                                           candidate.action == PlanImportAction::newRevision))
                    marked.push_back(std::move(candidate));
            return marked;
        },
        [this](const std::vector<PlanImportCandidate>& marked) {
            // The import counts revisions of plans that were there before, and this project had
            // none: the line counts what the scan marked.
            PlanImportCounts counts;
            // Three files of one plan code count as one plan and two revisions.
            for (const PlanImportCandidate& candidate : marked)
                ++(candidate.action == PlanImportAction::newPlan ? counts.newPlans : counts.newRevisions);
            try {
                PlanImport::apply(m_host.workspace(), m_projectId, marked, true);
            } catch (const std::exception&) {
                fail(QStringLiteral("Pläne übernehmen"), ZarnFailure::message(std::current_exception()));
                return;
            }
            const QPointer<ProjectFromFolderRun> self(this);
            m_host.workspace().save([self, counts] {
                if (!self)
                    return;
                // Read back after the import and the save, so the line shows what the workspace
                // now holds for the project.
                const ProjectStructure structure = self->m_host.workspace().structureFor(self->m_projectId);
                int levels = 0;
                for (const BuildingInfo& building : structure.buildings)
                    levels += int(building.levels.size());
                self->add(QStringLiteral("%1 Pläne, %2 weitere Revisionen · %3 Häuser/Bereiche, %4 Geschosse")
                              .arg(counts.newPlans)
                              .arg(counts.newRevisions)
                              .arg(structure.buildings.size())
                              .arg(levels));
                self->takeModels();
            });
        },
        [this](std::exception_ptr error) { fail(QStringLiteral("Pläne lesen"), ZarnFailure::message(error)); });
}

void ProjectFromFolderRun::takeModels()
{
    if (!m_request.takeModels) {
        finish();
        return;
    }
    m_models = m_request.content.newestModels();
    // nextModel or modelsTaken replaces this line at once. Without it, replaceLast would take away
    // the result line of the plans.
    add(QStringLiteral("IFC-Modelle werden gelesen …"));
    nextModel(0);
}

// Reads and stores one model, then calls itself for the next index from the callback. An
// unreadable or unstorable model is logged and passed over, so a single bad file does not end the
// run.
void ProjectFromFolderRun::nextModel(std::size_t index)
{
    if (index >= m_models.size()) {
        modelsTaken();
        return;
    }
    const FolderModel& model = m_models[index];
    const QString fileName = model.fileName();
    replaceLast(
        QStringLiteral("IFC-Modelle werden gelesen … %1/%2: %3").arg(m_taken + 1).arg(m_models.size()).arg(fileName));
    // Serves both the reading and the storing as failure handler. It runs after this call has
    // returned, hence the copies of index and file name.
    const auto skipped = [this, index, fileName](const QString& message) {
        add(fileName + QStringLiteral(" übersprungen: ") + message);
        // The next model's progress line takes this place.
        add(QString());
        nextModel(index + 1);
    };
    IfcModelReader::readFile(
        model.path, this,
        [this, index, skipped, path = model.path](const IfcModelSummary& summary) {
            ZarnAsync::run(
                this,
                [projectId = m_projectId, path, summary] {
                    BimRepository(ZarnDatabase::instance()).saveModel(projectId, path, summary);
                },
                [this, index] {
                    // Counted once the model is stored, so the number in the closing line leaves
                    // out skipped models.
                    ++m_taken;
                    nextModel(index + 1);
                },
                [skipped](std::exception_ptr error) { skipped(ZarnFailure::message(error)); });
        },
        skipped);
}

void ProjectFromFolderRun::modelsTaken()
{
    // Takes the place of the last progress line, or of the blank line left behind when the last
    // model was skipped.
    replaceLast(QStringLiteral("%1 IFC-Modelle übernommen (Modelle / BIM; „In Projektstruktur“ verknüpft Geschosse)")
                    .arg(m_taken));
    finish();
}

void ProjectFromFolderRun::finish()
{
    const qint64 elapsed = m_elapsed ? m_elapsed() : m_timer.elapsed();
    add(QStringLiteral("Fertig in %1 s. Weiter geht es auf „Heute“ mit dem Projektstart.").arg(seconds(elapsed)));
    // Written before the dashboard is shown, so the entry with the whole log exists even if
    // showToday throws.
    ErrorLog::info(QStringLiteral("Projekt aus Ordner: ") + m_log.join(QStringLiteral(" | ")));
    try {
        m_host.showToday();
    } catch (const std::exception&) {
        // fail() marks the run done itself, so the return keeps changed() from being sent a second
        // time for the end.
        fail(QStringLiteral("Heute anzeigen"), ZarnFailure::message(std::current_exception()));
        return;
    }
    markDone();
}

void ProjectFromFolderRun::fail(const QString& step, const QString& message)
{
    // Goes into the log directly and not through add(), so that changed() comes once, from
    // markDone, with the line and the done flag both in place.
    m_log << QStringLiteral("Abgebrochen: ") + message;
    // No stack trace exists here: the step that failed stands in its place.
    ErrorLog::error(QStringLiteral("Projekt aus Ordner: %1 (Schritt: %2)").arg(message, step));
    markDone();
}

void ProjectFromFolderRun::markDone()
{
    // Set before the signal, so a listener asking done() in its slot sees the final state. A
    // failed run is done as well; only its last log line tells the two apart.
    m_done = true;
    emit changed();
}
