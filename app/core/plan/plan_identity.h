#pragma once

#include "core/domain/project_issue.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/plan_record.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// Keeps plans recognisable when their files move, through the stable revision id of their
// plan records.
class PlanIdentity {
public:
    // The former path of the plan revision being opened at `path`, or none when the path is
    // already known or no record of the same revision (and project) exists elsewhere.
    static std::optional<QString> movedFrom(const std::vector<PlanRecord>& records, const QString& path,
                                            const std::optional<QString>& projectId,
                                            const std::optional<QString>& revisionId);

    // A copy of the value with every text and object key that equals an old path replaced by
    // its new path. Only whole texts count.
    static ordered_json rehome(const ordered_json& value, const QMap<QString, QString>& paths);

    // The project objects of central plan issues that the viewer no longer holds, rebuilt from
    // the issues' payloads and placed on the current path of their plan; keyed by plan path.
    static QMap<QString, QList<PlanProjectObject>> missingObjects(const QList<ProjectIssue>& issues,
                                                                  const QSet<QString>& knownIds,
                                                                  const std::vector<PlanRecord>& records);
};
