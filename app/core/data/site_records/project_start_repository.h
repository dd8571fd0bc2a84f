#pragma once

#include "core/data/workspace/zarn_setting.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// The steps that set a new project up, in checklist order.
enum class ProjectStartStep { company, project, plans, scale, rooms, lv, issue };

QString name(ProjectStartStep step);
// The title the project start card shows.
QString title(ProjectStartStep step);
// What to do for a step that is still open.
QString hint(ProjectStartStep step);
const QList<ProjectStartStep>& allProjectStartSteps();

// Which steps of a project are done, with a short detail for some.
struct ProjectStartStatus {
    QMap<ProjectStartStep, bool> done;
    QMap<ProjectStartStep, QString> details;

    bool isDone(ProjectStartStep step) const { return done.value(step, false); }
    int doneCount() const;
    bool complete() const;
    // The first open step, nothing when all are done.
    std::optional<ProjectStartStep> next() const;
};

// Works the project start checklist out from the database and keeps, per project, whether the
// user hid the card. Synchronous and throwing; screens call it through ZarnAsync.
class ProjectStartRepository {
public:
    static inline const ZarnSettingFamily<QString> hiddenSettings{QStringLiteral("project_start.hidden.")};

    ProjectStartRepository();
    explicit ProjectStartRepository(ZarnDatabase& database);

    // The company and project steps are the caller's to judge; the rest comes from the data.
    ProjectStartStatus load(const QString& projectId, bool companyDone, bool projectDone);
    // True only when the setting holds exactly "1".
    bool isHidden(const QString& projectId);
    void setHidden(const QString& projectId, bool hidden);
    static QString hiddenKey(const QString& projectId);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
