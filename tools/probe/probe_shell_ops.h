#pragma once

#include <QString>
#include <QStringList>

class ZarnovaShellState;

// The main window's operations a run calls by name ("--op deleteAllProjects").
namespace ProbeShellOps {

bool known(const QString& member);
QStringList names();
// "member" or "member:argument"; throws ZarnError for an unknown member or a bad argument.
void run(ZarnovaShellState& state, const QString& call);

} // namespace ProbeShellOps
