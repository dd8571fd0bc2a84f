#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// The part a firm plays in a project; stored by name.
enum class ProjectCompanyRole { contractor, planner, client, authority, supplier, other, bidder };

QString name(ProjectCompanyRole role);
// The German label shown for the role.
QString label(ProjectCompanyRole role);
// A missing or unknown name reads as contractor.
ProjectCompanyRole parseProjectCompanyRole(const QString& name);

// One row of the trade list.
struct Trade {
    QString id;
    QString code;
    QString name;
    QString groupName;
    bool isCustom = false;
};

// One firm of the address book.
struct Company {
    QString id;
    QString name;
    QString shortName;
    QString email;
    QString phone;
    QString address;
    QString countryCode;
    QString notes;
    std::optional<ZarnDateTime> deletedAt;

    // A copy with the given editable fields replaced; id and deletion stay.
    Company copyWith(const std::optional<QString>& name = std::nullopt,
                     const std::optional<QString>& shortName = std::nullopt,
                     const std::optional<QString>& email = std::nullopt,
                     const std::optional<QString>& phone = std::nullopt,
                     const std::optional<QString>& address = std::nullopt,
                     const std::optional<QString>& countryCode = std::nullopt,
                     const std::optional<QString>& notes = std::nullopt) const;
};

// One participation of a firm in a project, as listed for that project.
struct ProjectCompany {
    QString id;
    Company company;
    ProjectCompanyRole role = ProjectCompanyRole::contractor;
    std::optional<Trade> trade;
    QString contactName;
    QString contactEmail;
    QString contactPhone;
    QString notes;
    int openIssues = 0;
};
