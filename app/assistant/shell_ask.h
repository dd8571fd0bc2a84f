#pragma once

#include "core/assistant/ask_item.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <functional>

class ShellContext;

// The shell's side of "Projekt fragen": everything of a project that can be asked about, and
// what picking an item of the answer does.
class ZARN_APP_EXPORT ShellAsk {
public:
    // Plans, issues, schedule tasks, LV positions, participants and help articles, in this
    // order; built anew on every call. The stored sources are read on the database worker, each
    // in its own guard; `done` gets the list on the UI thread, and only while the shell lives.
    static void askItems(ShellContext& context, const QString& projectId, std::function<void(QList<AskItem>)> done);
    // The module, plan, issue dialog or help article of the item.
    static void openAskItem(ShellContext& context, const AskItem& item);
};
