/*
 * Supplies the projects and plans a workspace starts with, and helpers for file names, folder
 * checks and cover pictures. The sample plans refer to the sample projects by id, so both lists
 * have to change together. When a project image is stored, the id first becomes a file name and
 * the finished path is then checked against its folder.
 */
#include "core/workspace/workspace_models.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>

namespace {

// Discipline, type and status are the same for each sample plan, and the sort order is 0
// throughout.
ProjectPlan samplePlan(const QString& projectId, const QString& planId, const QString& number, const QString& title,
                       const QString& building, const QString& floor, QList<PlanRevision> revisions)
{
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = number;
    plan.title = title;
    plan.discipline = QStringLiteral("Architektur");
    plan.planType = QStringLiteral("Grundriss");
    plan.planStatus = QStringLiteral("In Bearbeitung");
    plan.building = building;
    plan.floor = floor;
    plan.sortOrder = 0;
    plan.revisions = std::move(revisions);
    return plan;
}

// Status text and current flag come from the one argument, so the two cannot disagree.
PlanRevision sampleRevision(const QString& id, const QString& revision, const QString& date, bool current)
{
    PlanRevision r;
    r.id = id;
    r.revision = revision;
    r.date = date;
    r.status = current ? QStringLiteral("Aktuell") : QStringLiteral("Archiv");
    r.isCurrent = current;
    return r;
}

// Shared by both sample lists; the plans find their project only through this id.
const QString firstSampleProjectId = QStringLiteral("project-rheinblick");

} // namespace

namespace WorkspaceModels {

// The order matters: a new workspace makes the first entry its active project.
QList<ProjectInfo> sampleProjects()
{
    ProjectInfo first;
    first.id = firstSampleProjectId;
    first.number = QStringLiteral("P-2026-001");
    first.name = QStringLiteral("Wohnanlage Rheinblick");
    first.location = QStringLiteral("Schaan, Liechtenstein");
    first.client = QStringLiteral("Rheinblick Wohnbau AG");
    first.type = QStringLiteral("Neubau");
    first.phase = QStringLiteral("Ausführung / Bau");
    first.status = QStringLiteral("Aktiv");
    first.projectManager = QStringLiteral("Projektleitung Hochbau");

    ProjectInfo second;
    second.id = QStringLiteral("project-demo");
    second.number = QStringLiteral("P-2026-002");
    second.name = QStringLiteral("Projekt Muster");
    second.location = QStringLiteral("Liechtenstein");
    second.type = QStringLiteral("Neubau");
    second.phase = QStringLiteral("Entwurf");
    second.status = QStringLiteral("Aktiv");
    return {first, second};
}

QList<ProjectPlan> samplePlans()
{
    const QString p = firstSampleProjectId;
    return {
        samplePlan(
            p, QStringLiteral("plan-b-2og"), QStringLiteral("A-B-201"), QStringLiteral("Grundriss 2. OG Haus B"),
            QStringLiteral("Haus B"), QStringLiteral("2. OG"),
            {sampleRevision(QStringLiteral("plan-b-2og-a"), QStringLiteral("A"), QStringLiteral("14.08.2026"), true),
             sampleRevision(QStringLiteral("plan-b-2og-0"), QStringLiteral("0"), QStringLiteral("03.07.2026"), false)}),
        samplePlan(
            p, QStringLiteral("plan-c-1og"), QStringLiteral("A-C-101"), QStringLiteral("Grundriss 1. OG Haus C"),
            QStringLiteral("Haus C"), QStringLiteral("1. OG"),
            {sampleRevision(QStringLiteral("plan-c-1og-a"), QStringLiteral("A"), QStringLiteral("21.08.2026"), true)}),
        samplePlan(
            p, QStringLiteral("plan-e-eg"), QStringLiteral("A-E-001"), QStringLiteral("Grundriss EG Haus E"),
            QStringLiteral("Haus E"), QStringLiteral("EG"),
            {sampleRevision(QStringLiteral("plan-e-eg-a"), QStringLiteral("A"), QStringLiteral("28.08.2026"), true)}),
        samplePlan(
            QStringLiteral("project-demo"), QStringLiteral("demo-001"), QStringLiteral("P-001"),
            QStringLiteral("Projekt Muster Grundriss"), QStringLiteral("Haus A"), QStringLiteral("EG"),
            {sampleRevision(QStringLiteral("demo-001-a"), QStringLiteral("A"), QStringLiteral("01.09.2026"), true)}),
    };
}

// Each character is replaced by exactly one other, so the length stays the same unless the id is
// empty: "a/../b" first becomes "a_.._b" and then "a____b".
QString safePathSegment(const QString& id)
{
    QString safe = id;
    for (QChar& c : safe) {
        const ushort u = c.unicode();
        if (u < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    // Runs after the separators are gone and catches the dots that the loop leaves alone.
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    // An empty name or "." would stand for the folder itself and not for a file in it.
    if (safe.isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("_");
    return safe;
}

// Compares cleaned absolute paths as text, so the file need not exist yet and symbolic links are
// not followed. The folder itself does not count as inside.
bool isInside(const QString& path, const QString& folder)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling with the same beginning out: "/data/img2/a.png" is not
    // inside "/data/img".
    return target.startsWith(base + QLatin1Char('/'));
}

// Belongs on the GUI thread, as QPixmap and QPixmapCache require.
QPixmap coverImage(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    // A replaced file under the same name must not show the old picture.
    const QString key = QStringLiteral("cover|") + info.absoluteFilePath() + QLatin1Char('|') +
                        QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
                        QString::number(info.size());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Only a picture that decoded is cached; a broken file is tried again at the next call and
    // gives a null pixmap each time.
    if (pixmap.load(path))
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace WorkspaceModels
