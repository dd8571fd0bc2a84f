/*
 * Works out how far a project's setup has come and remembers whether its start guide is hidden. A
 * fixed table gives the steps their order and German texts, and the status methods walk that order
 * to count finished steps and find the next open one. Loading derives most steps from row counts
 * and the saved plan viewer state, while the company and project steps are decided by the caller.
 * The hidden flag is a separate app setting per project and does not affect the status.
 */
#include "core/data/site_records/project_start_repository.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QStringList>

namespace {

// The name is read as Latin-1 and must stay plain ASCII; title and hint are read as UTF-8 and may
// hold umlauts.
struct StepEntry {
    ProjectStartStep step;
    const char* name;
    const char* title;
    const char* hint;
};

// The row order matters twice: entryOf uses the enum value as the index, and next offers the steps
// in this order. A new or moved enum value needs its row at the same position.
const StepEntry steps[] = {
    {ProjectStartStep::company, "company", "Firma eintragen",
     "Name, Adresse und Logo – erscheinen als Briefkopf auf allen Berichten."},
    {ProjectStartStep::project, "project", "Projektdaten ergänzen",
     "Ort (für Wetter und Berichte) und Projektleitung eintragen."},
    {ProjectStartStep::plans, "plans", "Pläne hochladen",
     "Planliste öffnen und die PDF-Pläne mit Nummer und Revision hinzufügen."},
    {ProjectStartStep::scale, "scale", "Maßstab festlegen",
     "Planübersicht → „Pläne lesen“: Maßstab aus dem Plankopf für alle Pläne auf einmal. Einzelne Pläne im "
     "Planviewer nachmessen."},
    {ProjectStartStep::rooms, "rooms", "Räume erfassen",
     "Planübersicht → „Pläne lesen“ umfährt die Räume aller Grundrisse. Fehlende Räume im Planviewer ergänzen."},
    {ProjectStartStep::lv, "lv", "LV einlesen", "LV / AVA → „Einlesen“: ÖNORM A 2063, GAEB DA XML oder CRBX."},
    {ProjectStartStep::issue, "issue", "Ersten Mangel erfassen",
     "Neuer Vorgang oder im Plan einen Mangel setzen – mit Firma, Frist und Foto."},
};

const StepEntry& entryOf(ProjectStartStep step)
{
    return steps[static_cast<int>(step)];
}

const QString defaultScale = QStringLiteral("1:100");

// "n Plan" / "n Pläne".
QString counted(qint64 n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// The query must call its result column n and take the project id as its only parameter.
qint64 count(ZarnExecutor& db, const QString& sql, const QString& projectId)
{
    const QVariant value = db.rawQuery(sql, {projectId}).value(0).value(QStringLiteral("n"));
    return ZarnValue::int64(value);
}

// What the stored plan viewer state says about scales.
struct ViewerScales {
    qint64 calibrations = 0;
    QStringList chosen; // in the state's plan order, without repeats
};

// Missing or unreadable viewer state gives an empty result instead of an error, so it cannot stop
// the status from loading.
ViewerScales viewerScales(ZarnExecutor& db, const QString& projectId)
{
    ViewerScales scales;
    const ZarnRows rows =
        db.rawQuery(QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ?"), {projectId});
    if (rows.isEmpty())
        return scales;
    const std::optional<QString> text = rows.first().optText(QStringLiteral("state_json"));
    // A NULL column is treated as an empty object, while text that does not parse leaves the
    // optional empty; both end without scales.
    const std::optional<ordered_json> state =
        text ? ZarnJson::tryParse(text->toUtf8()) : std::optional<ordered_json>(ordered_json::object());
    if (!state || !state->is_object())
        return scales;
    const auto calibrations = state->find("calibrations");
    // Each member of the object counts as one calibration, so an object with two keys gives 2.
    if (calibrations != state->end() && calibrations->is_object())
        scales.calibrations = static_cast<qint64>(calibrations->size());
    const auto chosen = state->find("selectedScaleByPlan");
    if (chosen != state->end() && chosen->is_object()) {
        // Values that are not strings are skipped. Plans set to 1:50, 1:100 and 1:50 again give
        // the list 1:50, 1:100.
        for (const auto& [plan, scale] : chosen->items()) {
            if (!scale.is_string())
                continue;
            const QString value = ZarnJson::textForm(scale);
            if (!scales.chosen.contains(value))
                scales.chosen.append(value);
        }
    }
    return scales;
}

} // namespace

QString name(ProjectStartStep step)
{
    return QString::fromLatin1(entryOf(step).name);
}

QString title(ProjectStartStep step)
{
    return QString::fromUtf8(entryOf(step).title);
}

QString hint(ProjectStartStep step)
{
    return QString::fromUtf8(entryOf(step).hint);
}

const QList<ProjectStartStep>& allProjectStartSteps()
{
    // Built from the table on the first call and then shared, so the list cannot drift from the
    // table's order.
    static const QList<ProjectStartStep> all = [] {
        QList<ProjectStartStep> list;
        for (const StepEntry& entry : steps)
            list.append(entry.step);
        return list;
    }();
    return all;
}

int ProjectStartStatus::doneCount() const
{
    int n = 0;
    // Asks for each step instead of taking the size of the done map, because load enters open
    // steps there too, with false.
    for (ProjectStartStep step : allProjectStartSteps())
        n += isDone(step) ? 1 : 0;
    return n;
}

bool ProjectStartStatus::complete() const
{
    return !next().has_value();
}

std::optional<ProjectStartStep> ProjectStartStatus::next() const
{
    // Steps may be finished out of order. With company and plans done but project open, this gives
    // project.
    for (ProjectStartStep step : allProjectStartSteps()) {
        if (!isDone(step))
            return step;
    }
    return std::nullopt;
}

ProjectStartRepository::ProjectStartRepository() : m_database(&ZarnDatabase::instance()) {}

ProjectStartRepository::ProjectStartRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& ProjectStartRepository::db()
{
    return m_database->database();
}

ProjectStartStatus ProjectStartRepository::load(const QString& projectId, bool companyDone, bool projectDone)
{
    ZarnExecutor& database = db();
    // The join and DISTINCT count a plan once however many revisions have a file, and not at all
    // without one. The trim also strips tabs and line breaks (characters 9 to 13), so a path of
    // mere white space counts as empty.
    const qint64 plans = count(database,
                               QStringLiteral("SELECT COUNT(DISTINCT p.id) AS n FROM plans p "
                                              "JOIN plan_revisions r ON r.plan_id = p.id WHERE p.project_id = ? "
                                              "AND trim(COALESCE(r.local_path, ''), ' ' || char(9, 10, 11, 12, 13)) "
                                              "<> ''"),
                               projectId);
    const qint64 rooms = count(
        database, QStringLiteral("SELECT COUNT(*) AS n FROM plan_rooms WHERE project_id = ? AND deleted_at IS NULL"),
        projectId);
    // The nodes are tied to the project through their tender. Only positions count, so a tender
    // holding nothing but other node types leaves the step open.
    const qint64 positions = count(database,
                                   QStringLiteral("SELECT COUNT(*) AS n FROM ava_lv_nodes n "
                                                  "JOIN ava_tenders t ON t.id = n.tender_id "
                                                  "WHERE t.project_id = ? AND n.node_type = 'position'"),
                                   projectId);
    // Issues of another kind and deleted defects do not finish this step.
    const qint64 defects = count(database,
                                 QStringLiteral("SELECT COUNT(*) AS n FROM project_issues WHERE project_id = ? "
                                                "AND kind = 'defect' AND deleted_at IS NULL"),
                                 projectId);
    qint64 readScales = 0;
    try {
        readScales =
            count(database,
                  QStringLiteral("SELECT COUNT(*) AS n FROM plan_readings WHERE project_id = ? AND scale IS NOT NULL"),
                  projectId);
    } catch (const ZarnSqlError&) {
        // A database from before the plan readings has no such table: nothing was read yet.
        readScales = 0;
    }
    const ViewerScales viewer = viewerScales(database, projectId);

    // Looks for the first chosen scale other than 1:100. From 1:100, 1:50 it takes 1:50; from
    // 1:100 alone nothing is found and firstChosen stays 1:100, which the detail text below then
    // shows.
    QString firstChosen = defaultScale;
    bool otherScale = false;
    for (const QString& scale : viewer.chosen) {
        if (scale != defaultScale) {
            firstChosen = scale;
            otherScale = true;
            break;
        }
    }
    // A calibration, a scale read from a plan or a choice other than 1:100 is enough by itself. A
    // choice of only 1:100 is weak evidence, as it equals the default, and counts only once the
    // project has a room.
    const bool scaleDone =
        viewer.calibrations > 0 || readScales > 0 || otherScale || (!viewer.chosen.isEmpty() && rooms > 0);

    ProjectStartStatus status;
    // Every step gets an entry, open ones with false.
    status.done = {{ProjectStartStep::company, companyDone}, {ProjectStartStep::project, projectDone},
                   {ProjectStartStep::plans, plans > 0},     {ProjectStartStep::scale, scaleDone},
                   {ProjectStartStep::rooms, rooms > 0},     {ProjectStartStep::lv, positions > 0},
                   {ProjectStartStep::issue, defects > 0}};
    if (plans > 0)
        status.details.insert(ProjectStartStep::plans, counted(plans, "Plan", "Pläne"));
    // The strongest source gives the text: scales read from plans, then calibrations, then the
    // choice. With 4 read scales and 2 calibrations it says "Maßstab bei 4 Plänen aus dem
    // Plankopf". The plural here is "Plänen", as the German sentence needs the dative.
    if (readScales > 0)
        status.details.insert(ProjectStartStep::scale, QStringLiteral("Maßstab bei ") +
                                                           counted(readScales, "Plan", "Plänen") +
                                                           QStringLiteral(" aus dem Plankopf"));
    else if (viewer.calibrations > 0)
        status.details.insert(ProjectStartStep::scale,
                              QStringLiteral("Kalibriert auf ") + counted(viewer.calibrations, "Plan", "Plänen"));
    else if (scaleDone)
        status.details.insert(ProjectStartStep::scale,
                              QStringLiteral("Maßstab ") + firstChosen + QStringLiteral(" gewählt"));
    if (rooms > 0)
        status.details.insert(ProjectStartStep::rooms, counted(rooms, "Raum", "Räume"));
    if (positions > 0)
        status.details.insert(ProjectStartStep::lv, counted(positions, "LV-Position", "LV-Positionen"));
    if (defects > 0)
        status.details.insert(ProjectStartStep::issue, counted(defects, "Mangel", "Mängel"));
    return status;
}

bool ProjectStartRepository::isHidden(const QString& projectId)
{
    // Only "1" means hidden; any other value leaves the guide visible.
    return WorkspaceRepository(*m_database).readAppSetting(hiddenKey(projectId)) == QStringLiteral("1");
}

void ProjectStartRepository::setHidden(const QString& projectId, bool hidden)
{
    // Showing the guide again writes "0" rather than removing the setting. The target comes from
    // the same hiddenSettings entry as hiddenKey, so isHidden reads what is written here.
    WorkspaceRepository(*m_database)
        .write(hiddenSettings.of(projectId), hidden ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ProjectStartRepository::hiddenKey(const QString& projectId)
{
    return hiddenSettings.of(projectId).name;
}
