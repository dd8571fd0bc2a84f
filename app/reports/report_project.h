#pragma once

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
};
