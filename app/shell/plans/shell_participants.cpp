/*
 * Draws on a project's plans for three services: the title block texts of sample PDFs, a rough
 * list of buildings and trades, and a client name stored where the project has none. For the
 * texts, titleBlockFolders picks the files on the calling thread, a ZarnTask worker passes that
 * list through readTitleBlocks, and the result returns through the task's callbacks. The worker
 * gets its own list of paths and does not touch the workspace. callbacksFor wraps the services for
 * pages that hold no workspace; a call first checks that the shell is still there and then looks
 * up the active project anew.
 */
#include "shell/plans/shell_participants.h"

#include "core/diagnostics/error_log.h"
#include "core/pdf/pdf_engine.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_context.h"

#include <QSet>
#include <algorithm>
#include <exception>

namespace {

// The folder names of a path, file name dropped; backslashes count as slashes.
QStringList folderSegments(const QString& path)
{
    // "P\EG\a.pdf" gives P and EG, a bare file name gives an empty list. split returns at least
    // one part even for an empty path, so removeLast has something to remove.
    QStringList segments = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    segments.removeLast();
    return segments;
}

bool isPdf(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// Whole-site names ("Gesamtanlage", "Alle Häuser") say nothing about one building.
bool isSiteWide(const QString& building)
{
    return building.startsWith(QLatin1String("gesamt"), Qt::CaseInsensitive) ||
           building.startsWith(QLatin1String("alle"), Qt::CaseInsensitive);
}

// Without projects the id is the stored one, which then names no project.
QString activeProjectIdOf(const ShellContext& context)
{
    const ZarnWorkspace& workspace = context.workspace();
    return workspace.projects().isEmpty() ? workspace.activeProjectId() : workspace.activeProject().id;
}

} // namespace

QList<TitleBlockFolder> ShellParticipants::titleBlockFolders(const QList<ProjectPlan>& plans, const QString& projectId)
{
    // Plan order decides which folder comes first in the result; the stable sort leaves plans that
    // compare equal in workspace order.
    QList<ProjectPlan> ordered;
    for (const ProjectPlan& plan : plans)
        if (plan.projectId == projectId)
            ordered.append(plan);
    std::stable_sort(ordered.begin(), ordered.end(), ShellPlans::planOrderLess);

    QStringList paths;
    for (const ProjectPlan& plan : ordered)
        for (const PlanRevision& revision : plan.revisions)
            if (revision.localPath && isPdf(*revision.localPath))
                paths.append(*revision.localPath);
    if (paths.isEmpty())
        return {};

    // Starts with all folders of the first path and cuts them down to what each path shares, so
    // the list can only shrink. P/A/EG and P/a/OG leave P, A: case is ignored and the first path's
    // spelling stays. With a single file all its folders are common and its relative folder is "".
    QStringList common = folderSegments(paths.first());
    for (const QString& path : paths) {
        const QStringList segments = folderSegments(path);
        qsizetype shared = 0;
        while (shared < common.size() && shared < segments.size() &&
               common[shared].compare(segments[shared], Qt::CaseInsensitive) == 0)
            ++shared;
        common = common.mid(0, shared);
    }

    QList<TitleBlockFolder> folders;
    for (const QString& path : paths) {
        // With P/A in common, P/A/EG/x.pdf falls into "EG" and P/A/y.pdf into "".
        const QString folder = folderSegments(path).mid(common.size()).join(QLatin1Char('/'));
        auto group = std::find_if(folders.begin(), folders.end(),
                                  [&](const TitleBlockFolder& candidate) { return candidate.folder == folder; });
        if (group == folders.end()) {
            folders.append({folder, {}});
            // append may move the list's storage and invalidate iterators, so the new entry is
            // looked up again from the end.
            group = folders.end() - 1;
        }
        group->paths.append(path);
    }
    for (TitleBlockFolder& folder : folders) {
        // Sorting before the cut makes the sample the first three by path, whatever order the
        // plans had. Folders with fewer files keep them all.
        std::sort(folder.paths.begin(), folder.paths.end());
        folder.paths = folder.paths.mid(0, 3);
    }
    return folders;
}

QList<PlanFolderText> ShellParticipants::readTitleBlocks(const QList<TitleBlockFolder>& folders,
                                                         const ZarnTask::Token& token, const Progress& progress)
{
    // Counted before reading starts, so progress reports run against a fixed total.
    int total = 0;
    for (const TitleBlockFolder& folder : folders)
        total += int(folder.paths.size());

    QList<PlanFolderText> result;
    int done = 0;
    for (const TitleBlockFolder& folder : folders) {
        PlanFolderText texts{folder.folder, {}};
        for (const QString& path : folder.paths) {
            // Cancelling takes effect between files. Folders already finished are returned; the
            // one being read is dropped, as its texts are not in the result yet.
            if (token.cancelled())
                return result;
            // The try covers one file, so a PDF that fails costs only its own text and the count
            // below still reaches the total.
            try {
                const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
                if (pdf->pageCount() > 0)
                    texts.texts.append(pdf->pageText(0).text);
            } catch (const std::exception&) {
                // A missing or damaged plan only has nothing to tell.
            }
            ++done;
            if (progress)
                progress(done, total);
        }
        // A folder from which nothing could be read leaves no entry, so the result may be shorter
        // than the input.
        if (!texts.texts.isEmpty())
            result.append(texts);
    }
    return result;
}

void ShellParticipants::readPlanTitleBlocks(ShellContext& context, const QString& projectId, Progress progress,
                                            FolderTextsDone done, std::function<void(std::exception_ptr)> failed)
{
    // Built here, before the worker starts, because it reads the workspace; the list is then moved
    // into the task.
    QList<TitleBlockFolder> folders = titleBlockFolders(context.workspace().plans(), projectId);
    if (folders.isEmpty()) {
        if (done)
            done({});
        return;
    }
    const ZarnTask::Handle task = ZarnTask::run(
        context.lifetime(),
        [folders = std::move(folders)](const ZarnTask::Token& token) {
            // Progress takes two steps: the worker reports through the token, and the onProgress
            // handler below passes the numbers on to the caller.
            return readTitleBlocks(folders, token,
                                   [&token](int filesDone, int total) { token.progress(filesDone, total); });
        },
        [done = std::move(done)](QList<PlanFolderText> texts) {
            if (done)
                done(std::move(texts));
        },
        [failed = std::move(failed)](std::exception_ptr error) {
            // Standard exceptions from single PDFs are caught in readTitleBlocks, so this gets
            // what else escapes the worker. `done` is not called in that case.
            if (failed)
                failed(error);
            else
                ErrorLog::error(ErrorLog::describe(error));
        });
    if (progress)
        task.onProgress([progress = std::move(progress)](const ZarnTask::Progress& report) {
            progress(int(report.done), int(report.total));
        });
}

void ShellParticipants::setProjectClientIfEmpty(ShellContext& context, const QString& projectId, const QString& client)
{
    const QString name = client.trimmed();
    const ProjectInfo* project = context.workspace().findProject(projectId);
    // A client of nothing but spaces counts as none and may be replaced.
    if (!project || name.isEmpty() || !project->client.trimmed().isEmpty())
        return;
    // The record found is read-only, so a changed copy goes back through updateProject before the
    // save.
    ProjectInfo named = *project;
    named.client = name;
    context.workspace().updateProject(named);
    context.workspace().save();
}

RoughPlanSource ShellParticipants::roughPlanSource(const QList<ProjectPlan>& plans, const QString& projectId)
{
    RoughPlanSource source;
    QList<std::pair<QString, int>> buildingCounts;
    QSet<QString> tradeCodes;
    for (const ProjectPlan& plan : plans) {
        if (plan.projectId != projectId)
            continue;
        // Counts plans, not revisions: a plan with five revisions adds one to its building, and
        // one without a file still counts.
        const QString building = plan.building.trimmed();
        if (!building.isEmpty() && !isSiteWide(building)) {
            auto counted = std::find_if(buildingCounts.begin(), buildingCounts.end(),
                                        [&](const auto& entry) { return entry.first == building; });
            if (counted == buildingCounts.end())
                buildingCounts.append({building, 1});
            else
                ++counted->second;
        }
        for (const PlanRevision& revision : plan.revisions) {
            if (!revision.localPath || revision.localPath->isEmpty())
                continue;
            // The trade is read from the folders alone: P/Elektro/a.pdf is looked up as
            // "P/Elektro", so words in the file name have no influence.
            const auto [code, name] =
                ParticipantFinder::tradeOf(folderSegments(*revision.localPath).join(QLatin1Char('/')));
            // The first path that yields a code also supplies its name; later paths with the same
            // code change nothing.
            if (code.isEmpty() || tradeCodes.contains(code))
                continue;
            tradeCodes.insert(code);
            source.trades.append(RoughTrade{code, name, QString(), std::nullopt});
        }
    }
    // A building named by two plans is left out, one named by three is kept.
    for (const auto& [building, count] : buildingCounts)
        if (count >= 3)
            source.buildings.append(building);
    std::sort(source.buildings.begin(), source.buildings.end());
    return source;
}

RoughPlanSource ShellParticipants::roughPlanSource(const ShellContext& context, const QString& projectId)
{
    return roughPlanSource(context.workspace().plans(), projectId);
}

ShellParticipantCallbacks ShellParticipants::callbacksFor(ShellContext& context)
{
    // The callbacks hold copies of the guard, so a page may keep them longer than the shell lives.
    // They then do nothing, or return an empty source, and `done` is not called.
    const ShellGuard guard(context);
    ShellParticipantCallbacks callbacks;
    // No failure handler is passed, so a failed read ends in the error log.
    callbacks.readPlanTitleBlocks = [guard](Progress progress, FolderTextsDone done) {
        if (guard)
            readPlanTitleBlocks(*guard, activeProjectIdOf(*guard), std::move(progress), std::move(done));
    };
    callbacks.setProjectClientIfEmpty = [guard](const QString& client) {
        if (guard)
            setProjectClientIfEmpty(*guard, activeProjectIdOf(*guard), client);
    };
    callbacks.roughPlanSource = [guard] {
        return guard ? roughPlanSource(*guard, activeProjectIdOf(*guard)) : RoughPlanSource();
    };
    return callbacks;
}
