#pragma once

#include "core/assistant/ask_item.h"
#include "core/bim/bim_quantities.h"
#include "core/domain/company_directory.h"
#include "core/domain/project_issue.h"
#include "core/domain/schedule_records.h"
#include "core/domain/workspace_records.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class ZarnDatabase;

// The records an item stands for, kept in AskItem::source.
Q_DECLARE_METATYPE(ProjectPlan)
Q_DECLARE_METATYPE(ProjectIssue)
Q_DECLARE_METATYPE(ScheduleTask)
Q_DECLARE_METATYPE(BimLvPosition)
Q_DECLARE_METATYPE(ProjectCompany)

// The stored records of a project that questions can find.
struct ProjectAskRecords {
    QList<ProjectIssue> issues;
    QList<ScheduleTask> tasks;
    QList<BimLvPosition> positions;
    QList<ProjectCompany> participants;
};

// Everything of a project that can be asked about, as one flat list of items.
namespace ProjectAskItems {

// Reads the sources on the calling thread (the database worker), each in its own guard: a source
// that fails is left empty and logged ("Projekt fragen: Termine nicht lesbar: …").
ProjectAskRecords read(ZarnDatabase& database, const QString& projectId);

// Plans of the project, its issues, schedule tasks, LV positions and participants, in this order.
QList<AskItem> build(const QString& projectId, const QList<ProjectPlan>& plans,
                     const QList<ProjectStructure>& structures, const ProjectAskRecords& records);
// One article of the manual.
AskItem ofArticle(const QString& id, const QString& title, const QString& chapter, const QStringList& keywords,
                  const QString& body);

// "Haus C" → "C"; a single letter upper-cased; anything else trimmed.
QString house(const QString& text);
// 2 decimals, trailing zeros and a bare comma dropped ("12,50" → "12,5", "3,00" → "3").
QString quantity(std::optional<double> value);

} // namespace ProjectAskItems
