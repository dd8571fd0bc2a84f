#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

class PlanViewerPage;

// The page operations a run calls by their member names ("--op startCutout", "--op goToPlanPage:2").
// An operation on a record acts on the selected one.
namespace ProbePageOps {

bool known(const QString& member);
QStringList names();
// "member" or "member:argument"; throws ZarnError for an unknown member, a bad argument or a
// missing selection.
void run(PlanViewerPage& page, const QString& call);
// One key of the state document replaced and the whole document applied as a load applies it,
// then saved; throws ZarnError for a key the document does not have or a value it refuses.
void setStateKey(PlanViewerPage& page, const QString& key, const nlohmann::ordered_json& value);

} // namespace ProbePageOps
