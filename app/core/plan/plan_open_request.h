#pragma once

#include <QString>
#include <optional>

// The shell's plan chooser answer: one plan revision to open.
struct ProjectPlanOpenRequest {
    QString pdfPath;
    QString label; // plan number " · " plan title; the tab's name
    std::optional<QString> projectId;
    QString planId;
    QString revisionId;
    QString revision;
};
