#pragma once

#include "core/ava/controlling_lifecycle.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>

// The workflow room's lifecycle verbs: facts, blockers, close.
bool probeIsLifecycleVerb(const QString& verb);
ordered_json probeLifecycleWorkflow(const QStringList& arguments);
// The facts as one object in their order; counts as whole numbers.
ordered_json probeFactsJson(const ControllingLifecycleFacts& facts);
