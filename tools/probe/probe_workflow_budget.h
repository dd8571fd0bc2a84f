#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>

// The workflow room's reserve and transfer verbs: reserve, reserve-status, transfer request|decide,
// transfers.
bool probeIsBudgetVerb(const QString& verb);
ordered_json probeBudgetWorkflow(const QStringList& arguments);
