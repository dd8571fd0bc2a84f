#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/domain/company_profile.h"

#include <QString>

class ZarnDatabase;

// Loads and saves the one company profile of the installation (an app setting), keeps the last
// one loaded or saved for the whole process and copies a chosen logo into the data folder.
// Synchronous and throwing where noted; screens call it through ZarnAsync.
class CompanyProfileRepository {
public:
    static inline const ZarnSetting<QString> profileSetting{QStringLiteral("company.profile")};
    // The data folder's sub-folder with the copies of the firm logo.
    static inline const QString brandingFolder = QStringLiteral("Branding");

    CompanyProfileRepository();
    explicit CompanyProfileRepository(ZarnDatabase& database);

    // The stored profile; a missing, blank or unreadable setting gives the empty profile. A blank
    // user name is filled with the current user's display name (not written back).
    CompanyProfile load();
    // Stores the profile, and its user name, trimmed, as the display name when it is not blank.
    void save(const CompanyProfile& profile);
    // What a logo may be: a PNG or JPEG of at most 20 MB and 10,000 pixels a side.
    static constexpr qint64 logoMaxBytes = 20LL * 1024 * 1024;
    static constexpr int logoMaxSide = 10000;

    // Copies the file into the branding folder as "firmenlogo_<ms>.png|jpg" and gives the copy's
    // path; throws ZarnError when the file is no usable logo or cannot be read or written.
    QString storeLogo(const QString& sourcePath);
    // A new logo file name in the branding folder, "firmenlogo_<ms>.png" or ".jpg"; the folder is
    // made when missing (throws ZarnError when it cannot be).
    QString newLogoPath(bool png);

    // The profile last loaded or saved in this process (the empty one until then). Any thread.
    static CompanyProfile cached();

private:
    static void setCached(const CompanyProfile& profile);

    ZarnDatabase* m_database;
};
