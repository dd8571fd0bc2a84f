#pragma once

#include "core/domain/company_profile.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class CloudClient;
class CloudSync;
class ZarnDatabase;

// What one sync of the company profile did: whether the cloud's profile was taken over (and the
// profile it gave), and whether the local one went up.
struct CompanyProfileSyncResult {
    bool down = false;
    std::optional<CompanyProfile> profile;
    bool up = false;
};

// Keeps the firm's profile in step with the one company-wide cloud row ("cp.profile"), logo
// inside. The fingerprint of the last state both sides agreed on and the row version last seen
// lie in the sync meta; a locally changed profile wins over a newer cloud row. Made for one sync
// run; blocks (a worker's calls), any failure is thrown.
class CompanyProfileCloud {
public:
    static constexpr const char* tableName = "cp.profile";
    static constexpr const char* rowKey = "profile";
    // Larger logos are not shared at all: they travel inside the row.
    static constexpr qint64 logoMaxBytes = 409600;

    CompanyProfileCloud(CloudSync& sync, CloudClient& client);
    CompanyProfileCloud(CloudSync& sync, CloudClient& client, ZarnDatabase& database);

    // Uploads the local profile, takes the cloud's over, or does nothing. An empty id does nothing.
    CompanyProfileSyncResult syncCompany(const QString& companyId);
    // The ten shared texts in fixed order, then "logo" (Base64) and "logoExt" when the logo file
    // can be read and is small enough. Signer and local path stay on this computer.
    static ordered_json sharedOf(const CompanyProfile& profile);
    // The profile with the cloud's texts and logo (a changed logo written into "Branding"), saved.
    CompanyProfile apply(const CompanyProfile& profile, const ordered_json& shared);
    // SHA-1 of the shared form's compact JSON text, lower-case hex.
    static QString _hash(const ordered_json& shared);

    static QString baseKey(const QString& companyId);
    static QString versionKey(const QString& companyId);

private:
    QString rowFilter(const QString& companyId) const;
    bool push(const QString& companyId, const ordered_json& shared, const QString& hash);

    CloudSync& m_sync;
    CloudClient& m_client;
    ZarnDatabase& m_database;
};
