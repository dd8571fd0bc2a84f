#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ZarnovaShellState;

// The main window's operations a run calls by name ("--op deleteAllProjects"), among them the
// issue operations on an issue of the active project named by its number ("--op
// manageIssueComments:M-0001") and "select:<number>", which ticks an issue in the issue center.
namespace ProbeShellOps {

bool known(const QString& member);
QStringList names();
// "member" or "member:argument"; throws ZarnError for an unknown member or a bad argument. An
// issue is looked up on the database worker; a failure found then goes to `failed`.
void run(ZarnovaShellState& state, const QString& call, const std::function<void(const QString&)>& failed);

} // namespace ProbeShellOps
