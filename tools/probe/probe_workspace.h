#pragma once

#include "core/data/workspace/workspace_document.h"

#include <QString>

class ZarnovaShellState;

// The workspace the main window loads (APPDATA), for commands that change it as the shell does.

// The stored workspace, else the sample the shell would store; throws ZarnError when what is
// stored cannot be read.
ShellWorkspace loadProbeWorkspace(const QString& file);
// Saves as the shell saves: to the database and to the workspace file; throws ZarnError naming
// what was not written.
void storeProbeWorkspace(const ShellWorkspace& workspace, const QString& file);
// The project of that id in the workspace; throws ZarnError naming the id when there is none.
const ProjectInfo& probeProject(const ShellWorkspace& workspace, const QString& projectId);
// A shell state without a window over the workspace, with that project active.
void fillProbeState(ZarnovaShellState& state, const ShellWorkspace& workspace, const QString& projectId);
