/*
 * Brings the local company profile and its single cloud row to the same state. A sync turns the
 * local profile into a fixed JSON form, hashes it and compares that with the hash last agreed on,
 * then compares the row's version with the one last seen. From these two answers it writes the
 * cloud's profile into the database, uploads the local form, or leaves both alone. The agreed
 * hash, kept per company in the sync meta, is not touched when a save or an upload fails, so the
 * next run tries again.
 */
#include "core/cloud/company_profile_cloud.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_database.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

const QString rowsTable = QStringLiteral("sync_rows");

// The texts every member shares, in the order of the shared form.
struct SharedText {
    const char* key;
    QString CompanyProfile::*member;
};

// The order counts: the JSON form keeps it and the hash is taken over that form, so moving, adding
// or removing an entry makes an untouched profile count as changed on its next sync.
const SharedText sharedTexts[] = {
    {"name", &CompanyProfile::name},         {"street", &CompanyProfile::street}, {"zipCity", &CompanyProfile::zipCity},
    {"country", &CompanyProfile::country},   {"phone", &CompanyProfile::phone},   {"email", &CompanyProfile::email},
    {"website", &CompanyProfile::website},   {"vatId", &CompanyProfile::vatId},   {"iban", &CompanyProfile::iban},
    {"bankName", &CompanyProfile::bankName},
};

void debugLine(const QString& text)
{
    qDebug().noquote() << text;
}

// The logo's bytes when it may travel. The size is looked at first, and never more than one byte
// beyond the limit is read, so a huge file (or one that grew meanwhile) costs nothing.
std::optional<QByteArray> shareableLogo(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const auto tooLarge = [](qint64 size) {
        debugLine(QStringLiteral("Firmenlogo zu groß für den Abgleich (%1 Bytes)").arg(size));
        return std::nullopt;
    };
    if (info.size() > CompanyProfileCloud::logoMaxBytes)
        return tooLarge(info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        debugLine(QStringLiteral("Firmenlogo nicht gelesen: ") + file.errorString());
        return std::nullopt;
    }
    // One byte more than allowed is enough to tell: a file of 409600 bytes comes back whole and
    // passes, while one that grew to 500000 after the size check gives 409601 bytes and is
    // refused.
    QByteArray bytes = file.read(CompanyProfileCloud::logoMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        debugLine(QStringLiteral("Firmenlogo nicht gelesen: ") + file.errorString());
        return std::nullopt;
    }
    if (bytes.size() > CompanyProfileCloud::logoMaxBytes)
        return tooLarge(std::max(file.size(), qint64(bytes.size())));
    return bytes;
}

// Whether the file holds exactly these bytes; a missing or unreadable file does not.
bool holdsBytes(const QString& path, const QByteArray& bytes)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stored = file.readAll();
    return file.error() == QFileDevice::NoError && stored == bytes;
}

} // namespace

CompanyProfileCloud::CompanyProfileCloud(CloudSync& sync, CloudClient& client)
    : CompanyProfileCloud(sync, client, ZarnDatabase::instance())
{
}

CompanyProfileCloud::CompanyProfileCloud(CloudSync& sync, CloudClient& client, ZarnDatabase& database)
    : m_sync(sync), m_client(client), m_database(database)
{
}

QString CompanyProfileCloud::baseKey(const QString& companyId)
{
    return QStringLiteral("cp:base:") + companyId;
}

QString CompanyProfileCloud::versionKey(const QString& companyId)
{
    return QStringLiteral("cp:ver:") + companyId;
}

QString CompanyProfileCloud::_hash(const ordered_json& shared)
{
    return WorkspaceEntries::entryHash(shared);
}

ordered_json CompanyProfileCloud::sharedOf(const CompanyProfile& profile)
{
    ordered_json shared = ordered_json::object();
    for (const SharedText& text : sharedTexts)
        shared[text.key] = ZarnJson::str(profile.*text.member);
    // Without a logo both keys are left out rather than set empty: apply() clears the path for a
    // missing key but keeps the local logo for an empty text.
    if (profile.logoPath.trimmed().isEmpty())
        return shared;
    if (const std::optional<QByteArray> logo = shareableLogo(profile.logoPath)) {
        shared["logo"] = logo->toBase64().toStdString();
        shared["logoExt"] = profile.logoPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "png" : "jpg";
    }
    return shared;
}

// The logo is settled before anything is saved: a text that does not decode or a file that cannot
// be written throws while the stored profile is still the old one. Fields outside the shared form
// come over from the given profile.
CompanyProfile CompanyProfileCloud::apply(const CompanyProfile& profile, const ordered_json& shared)
{
    CompanyProfile result = profile;
    CompanyProfileRepository repository(m_database);
    const auto logo = shared.is_object() ? shared.find("logo") : shared.end();
    if (!shared.is_object() || logo == shared.end()) {
        result.logoPath.clear();
    } else if (logo->is_string() && !logo->get_ref<const std::string&>().empty()) {
        // By default Qt skips characters that are not Base64 and would return damaged bytes; this
        // option turns them into an error.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(logo->get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw ZarnError(QStringLiteral("Das Firmenlogo aus der Cloud ist nicht lesbar."));
        // A logo already on disk keeps its file, so a change of the phone number alone writes no
        // second copy.
        if (!holdsBytes(profile.logoPath, *decoded)) {
            // Only the two known endings: the cloud's text never picks a file name.
            const QString target = repository.newLogoPath(ZarnJson::readString(shared, "logoExt") == "png");
            QString error;
            if (!ZarnPlatform::writeFileAtomically(target, *decoded, &error))
                throw ZarnError(QStringLiteral("Das Firmenlogo aus der Cloud konnte nicht gespeichert werden: ") +
                                error);
            result.logoPath = target;
        }
    }
    for (const SharedText& text : sharedTexts)
        result.*text.member = ZarnJson::readText(shared, text.key);
    repository.save(result);
    return result;
}

QString CompanyProfileCloud::rowFilter(const QString& companyId) const
{
    return QStringLiteral("scope_type=eq.company&scope_id=eq.") + CloudClient::queryValue(companyId) +
           QStringLiteral("&table_name=eq.") + CloudClient::queryValue(QLatin1String(tableName)) +
           QStringLiteral("&row_key=eq.") + QLatin1String(rowKey);
}

bool CompanyProfileCloud::push(const QString& companyId, const ordered_json& shared, const QString& hash)
{
    const ordered_json change = {{"scope_type", "company"}, {"scope_id", companyId.toStdString()},
                                 {"table", tableName},      {"key", rowKey},
                                 {"data", shared},          {"deleted", false}};
    const std::optional<ordered_json> answer =
        m_client.rpc(QStringLiteral("zarn_push"), {{"p_changes", ordered_json::array({change})}});
    // A member who does not manage the company is refused with "applied" 0: nothing is agreed.
    const qint64 applied = answer && answer->is_object() ? ZarnJson::readInt(*answer, "applied") : 0;
    if (applied <= 0)
        return false;
    // The hash belongs to exactly the form that was sent and is stored only for an accepted push;
    // after a refusal the profile still counts as changed and is tried again on the next run.
    m_sync.setMeta(baseKey(companyId), hash);
    if (const std::optional<qint64> version = ZarnJson::readOptInt(*answer, "version"))
        m_sync.setMeta(versionKey(companyId), QString::number(*version));
    return true;
}

CompanyProfileSyncResult CompanyProfileCloud::syncCompany(const QString& companyId)
{
    if (companyId.trimmed().isEmpty())
        return {};
    const std::optional<QString> agreed = m_sync.meta(baseKey(companyId));
    bool numeric = false;
    // A missing or unreadable version becomes 0, so a row with any positive version counts as new.
    qint64 seen = m_sync.meta(versionKey(companyId)).value_or(QString()).trimmed().toLongLong(&numeric);
    if (!numeric)
        seen = 0;

    const QString filter = rowFilter(companyId);
    const QList<ordered_json> head = m_client.select(rowsTable, QStringLiteral("select=version,deleted&") + filter);
    // With no row and nothing seen yet this is 0 against 0: the download is skipped, and a named
    // profile on its first run is pushed.
    const qint64 cloudVersion = head.isEmpty() ? 0 : ZarnJson::readInt(head.first(), "version");
    const bool deleted = !head.isEmpty() && ZarnJson::readBool(head.first(), "deleted");

    const CompanyProfile local = CompanyProfileRepository(m_database).load();
    const ordered_json shared = sharedOf(local);
    const QString hash = _hash(shared);
    // Without an agreed state yet (a first run) the profile counts as changed.
    const bool changed = hash != agreed.value_or(QString());
    const bool named = !local.name.trimmed().isEmpty();

    if (seen < cloudVersion && !deleted) {
        const QList<ordered_json> full = m_client.select(rowsTable, QStringLiteral("select=data,version&") + filter);
        if (!full.isEmpty() && full.first().contains("data") && full.first().at("data").is_object()) {
            const ordered_json& remote = full.first().at("data");
            // The version of the data read, should the row have moved on since the first look.
            const QString remoteVersion = QString::number(ZarnJson::readInt(full.first(), "version", cloudVersion));
            const QString remoteHash = _hash(remote);
            // An unchanged profile gives way to the cloud. So does one without a company name,
            // even a changed one, which lets a fresh computer receive the firm's data.
            if (!changed || !named) {
                CompanyProfileSyncResult result;
                CompanyProfile now = local;
                if (remoteHash != hash) {
                    now = apply(local, remote);
                    result.down = true;
                    result.profile = now;
                }
                // Hashes what this computer would now send, not what came in. If the row held a
                // key unknown here the two differ, and keeping the remote hash would make the
                // untouched profile look changed on the next run and go up.
                m_sync.setMeta(baseKey(companyId), _hash(sharedOf(now)));
                m_sync.setMeta(versionKey(companyId), remoteVersion);
                return result;
            }
            // Changed on both sides: the local profile wins unless both came to the same.
            m_sync.setMeta(versionKey(companyId), remoteVersion);
            // Equal content needs no upload, only the agreement noted. Otherwise control falls
            // through to the push below, which sends the local form.
            if (remoteHash == hash) {
                m_sync.setMeta(baseKey(companyId), hash);
                return {};
            }
        }
    }
    // A deleted row also ends here: it is not taken over, and a named profile goes up only if it
    // differs from the last agreed one.
    if (changed && named)
        return {false, std::nullopt, push(companyId, shared, hash)};
    return {};
}
