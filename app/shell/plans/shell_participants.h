#pragma once

#include "core/domain/workspace_records.h"
#include "core/plans/participant_finder.h"
#include "core/schedule/rough_trade.h"
#include "core/ui/app_export.h"
#include "core/util/zarn_task.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class ShellContext;

// Up to three PDFs of one plan folder whose title blocks are read; folder is relative to the
// common folder of the project's plan files ("" for files directly in it).
struct TitleBlockFolder {
    QString folder;
    QStringList paths;
};

// The participant services, bound to the project active when they are called.
struct ShellParticipantCallbacks {
    std::function<void(std::function<void(int done, int total)> progress,
                       std::function<void(QList<PlanFolderText>)> done)>
        readPlanTitleBlocks;
    std::function<void(const QString& client)> setProjectClientIfEmpty;
    std::function<RoughPlanSource()> roughPlanSource;
};

// The shell's services that let the companies and the schedule page draw on a project's plans
// without knowing the workspace.
class ZARN_APP_EXPORT ShellParticipants {
public:
    using Progress = std::function<void(int done, int total)>;
    using FolderTextsDone = std::function<void(QList<PlanFolderText>)>;

    // The first-page texts of the first three PDFs (by path) of each plan folder, read one PDF
    // at a time on a worker; progress and done run on the UI thread while the shell lives. A file
    // that does not open is skipped. Without a plan PDF done runs at once with an empty list. A
    // failing read goes to `failed` (to the error log without one).
    static void readPlanTitleBlocks(ShellContext& context, const QString& projectId, Progress progress,
                                    FolderTextsDone done, std::function<void(std::exception_ptr)> failed = {});
    // Sets a client only where the project has none, then saves the workspace; a blank name or
    // an unknown project changes nothing.
    static void setProjectClientIfEmpty(ShellContext& context, const QString& projectId, const QString& client);
    static RoughPlanSource roughPlanSource(const ShellContext& context, const QString& projectId);
    // For the companies and the schedule page, made each time such a page is built.
    static ShellParticipantCallbacks callbacksFor(ShellContext& context);

    // The files readPlanTitleBlocks reads, by folder in the order the folders first occur (all
    // revisions of the project's plans in plan order).
    static QList<TitleBlockFolder> titleBlockFolders(const QList<ProjectPlan>& plans, const QString& projectId);
    // The reading itself, on the calling thread; progress after every file, read or skipped.
    static QList<PlanFolderText> readTitleBlocks(const QList<TitleBlockFolder>& folders, const ZarnTask::Token& token,
                                                 const Progress& progress);
    // Over the plans in workspace order: buildings of three or more plans (no "gesamt…" or
    // "alle…") sorted, and each trade code of the revision folders once, in the order found.
    static RoughPlanSource roughPlanSource(const QList<ProjectPlan>& plans, const QString& projectId);
};
