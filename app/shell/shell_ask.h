#pragma once

#include "core/domain/project_issue.h"
#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"
#include "shell/ask_item.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>

class ZarnovaShellState;

// Item sources: a plan or an issue.
Q_DECLARE_METATYPE(ProjectPlan)
Q_DECLARE_METATYPE(ProjectIssue)

// The shell's side of "Projekt fragen": everything of a project that can be asked about, as one
// flat list of items, and what picking an item of the answer does.
class ZARN_APP_EXPORT ShellAsk {
public:
    // Plans, issues, schedule tasks, LV positions, project companies and help articles, in this
    // order; built anew on every call. The stored sources are read on the database worker;
    // `done` gets the list on the UI thread, and only while `state` lives. A source that cannot
    // be read is logged and skipped.
    static void askItems(ZarnovaShellState& state, const QString& projectId, std::function<void(QList<AskItem>)> done);
    // "Haus C" → "C"; a single letter upper-cased; anything else trimmed.
    static QString askBuilding(const QString& text);
    static void openAskItem(ZarnovaShellState& state, const AskItem& item);
};
