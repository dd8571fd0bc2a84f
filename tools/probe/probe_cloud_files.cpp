// The project files in the cloud, the plan viewer states and the company profile, as the sync
// run drives them.
#include "probe_cloud_files.h"
#include "zarn_tool.h"

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_files.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_team.h"
#include "core/cloud/company_profile_cloud.h"
#include "core/cloud/planviewer_cloud.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/util/zarn_error.h"

#include <QFileInfo>

namespace {

// Splits the option's text at commas, trims each piece and drops blanks and repeats while keeping
// the order of first mention: "P1, P2,,P1" gives P1 and P2. An option that was not given is read
// as an empty text, so the answer is an empty list and not an error.
QStringList idList(const ZarnToolArgs& args, const QString& option)
{
    QStringList ids;
    for (const QString& id : args.option(option).value_or(QString()).split(QLatin1Char(',')))
        if (!id.trimmed().isEmpty() && !ids.contains(id.trimmed()))
            ids.append(id.trimmed());
    return ids;
}

QSet<QString> idSet(const ZarnToolArgs& args, const QString& option)
{
    // Held in a variable because begin() and end() have to come from the same list; two separate
    // calls of idList would give iterators of two different containers.
    const QStringList ids = idList(args, option);
    return QSet<QString>(ids.begin(), ids.end());
}

// The word at position 1 picks the branch and each branch returns its own JSON object, so the
// throw at the end is reached only by an unknown word.
ordered_json filesRun(CloudClient& client, const ZarnToolArgs& args)
{
    const QString what = args.positional(1, QStringLiteral("upload|ensure|key"));
    CloudFiles files(ZarnDatabase::instance(), client);
    if (what == QLatin1String("upload"))
        return {{"uploaded", files.uploadPending(idSet(args, QStringLiteral("writable")))}};
    if (what == QLatin1String("ensure")) {
        const QString path = args.positional(2, QStringLiteral("<Pfad>"));
        return {{"local", files.ensureLocal(path)}, {"path", ZarnJson::str(path)}};
    }
    if (what == QLatin1String("key")) {
        const QString path = args.positional(2, QStringLiteral("<Pfad>"));
        const QString table = args.requireOption(QStringLiteral("table"));
        const CloudFileSpec* fileSpec = CloudFiles::fileSpecOf(table);
        // Has to come before fileRow is built: the pointer goes into the row, and objectKey is
        // then asked with a table that has a file spec.
        if (!fileSpec)
            throw ZarnError(QStringLiteral("Die Tabelle „%1“ nennt keine Dateien.").arg(table));
        const QFileInfo info(path);
        // isFile() is false for a missing path and for a folder alike. The size and the
        // modification time that go into the key below need a real file.
        if (!info.isFile())
            throw ZarnError(QStringLiteral("Die Datei „%1“ gibt es nicht.").arg(path));
        const QString row = args.requireOption(QStringLiteral("row"));
        // The one --row value fills two fields of the row, the third and the fourth.
        const CloudFileRow fileRow{path, args.requireOption(QStringLiteral("project")), row, row, fileSpec};
        // The key is asked for with the file's size and its modification time in milliseconds
        // since the epoch. That count is in UTC, so the machine's time zone does not change it.
        return {{"key",
                 ZarnJson::str(CloudFiles::objectKey(fileRow, info.size(), info.lastModified().toMSecsSinceEpoch()))}};
    }
    throw ZarnError(QStringLiteral("files kennt upload, ensure oder key, nicht „%1“.").arg(what));
}

ordered_json planviewerRun(CloudClient& client, const ZarnToolArgs& args)
{
    const QString what = args.positional(1, QStringLiteral("sync"));
    if (what != QLatin1String("sync"))
        throw ZarnError(QStringLiteral("planviewer kennt nur sync, nicht „%1“.").arg(what));
    const QStringList projects = idList(args, QStringLiteral("projects"));
    // A list of nothing but commas and blanks ends here too, since idList drops empty pieces.
    if (projects.isEmpty())
        throw ZarnError(QStringLiteral("planviewer sync braucht --projects <P[,Q]>."));
    // Declared before planviewer, which is built on it: locals are destroyed in reverse order, so
    // sync outlives its user.
    CloudSync sync(client);
    PlanviewerCloud planviewer(sync, client, PlanviewerCloudStates::standard());
    // Without --writable an empty set is passed and the run still takes place; only --projects is
    // required.
    const PlanviewerSyncResult result = planviewer.syncProjects(projects, idSet(args, QStringLiteral("writable")));
    ordered_json skipped = ordered_json::array();
    for (const QString& id : result.skipped)
        skipped.push_back(ZarnJson::str(id));
    return {{"down", result.down}, {"up", result.up}, {"skipped", skipped}};
}

// The own company (the first of the context) unless --company names one.
QString profileCompany(CloudClient& client, const ZarnToolArgs& args)
{
    // A given --company is returned as it stands, without a look at the session or the context, so
    // the two errors below concern only the default.
    if (const std::optional<QString> company = args.option(QStringLiteral("company")))
        return *company;
    const std::optional<CloudSession> session = client.session();
    if (!session)
        throw CloudException(QStringLiteral("Nicht angemeldet."), 0);
    CloudTeam::Context context;
    CloudTeam::loadContext(client, session->userId, context);
    // The test for a missing list has to stand first, because the second test dereferences it. A
    // list that was not filled and an empty one end in the same error, which also keeps first()
    // below valid.
    if (!context.companies || context.companies->isEmpty())
        throw CloudException(QStringLiteral("Zuerst eine Firma anlegen."), 0);
    return context.companies->first().id;
}

ordered_json companyProfileRun(CloudClient& client, const ZarnToolArgs& args)
{
    const QString company = profileCompany(client, args);
    CloudSync sync(client);
    CompanyProfileCloud cloud(sync, client);
    const CompanyProfileSyncResult result = cloud.syncCompany(company);
    // The run's own profile wins; if the run brought none, the stored one is loaded. The name and
    // the logo path are thus filled from one of the two, while down and up come from the run
    // alone.
    const CompanyProfile profile = result.profile ? *result.profile : CompanyProfileRepository().load();
    return {{"down", result.down},
            {"up", result.up},
            {"name", ZarnJson::str(profile.name)},
            {"logoPath", ZarnJson::str(profile.logoPath)}};
}

} // namespace

// Failures inside a command leave as exceptions, so an empty answer means only that the name
// matched none of the three.
std::optional<ordered_json> cloudFilesRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args)
{
    if (sub == QLatin1String("files"))
        return filesRun(client, args);
    if (sub == QLatin1String("planviewer"))
        return planviewerRun(client, args);
    if (sub == QLatin1String("company-profile"))
        return companyProfileRun(client, args);
    return std::nullopt;
}
