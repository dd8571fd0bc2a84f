#include "planviewer/page/plan_viewer_session.h"

// Placeholders while the commands are being built; each moves to its own group's file.
