#pragma once

#include "core/ava/controlling_execution.h"

#include <QString>

class ZarnDatabase;

// What one load of an execution list reads, one after another: the project's entries of the
// kind, for invoices the approval states, for change orders the damage-linked ids. One database
// job; the caller runs it on the database worker.
namespace ControllingExecutionRead {

ControllingExecution::Data load(ZarnDatabase& database, const QString& projectId, const QString& kind);

} // namespace ControllingExecutionRead
