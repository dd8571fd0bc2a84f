#pragma once

#include "core/domain/workspace_records.h"

#include <QString>

// The project a report screen works for, as its host hands it over: the active project's id,
// name, location, number, country profile (AT, DE, CH, LI) and currency code, kept unchanged.
struct ReportProject {
    QString id;
    QString name;
    QString location;
    QString number;
    QString countryProfile;
    QString currency;

    static ReportProject of(const ProjectInfo& project)
    {
        return {project.id, project.name, project.location, project.number, project.countryProfile, project.currency};
    }
};
