/*
 * Keeps the firm's profile as JSON in one app setting, holds a copy in memory and takes in logo
 * files. load() reads the setting, save() writes it, and both end in setCached(), so worker
 * threads get a profile from cached() without touching the database. That copy is shared by the
 * whole process and guarded by cachedMutex. storeLogo() checks a file, copies it under a new name
 * and returns the path, which reaches the stored profile only when the caller saves a profile
 * holding it.
 */
#include "core/data/site_records/company_profile_repository.h"

#include "core/data/workspace/current_user.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <mutex>

namespace {

// Workers building PDFs read the copy while the UI thread loads or saves.
std::mutex cachedMutex;

// Call it only with cachedMutex held: the reference is to the shared object itself, and the lock
// keeps a reader from copying it half written.
CompanyProfile& cachedProfile()
{
    static CompanyProfile profile;
    return profile;
}

CompanyProfile storedProfile(WorkspaceRepository& settings)
{
    // Whatever is stored, the reports must still get a profile: every failure reads as none.
    try {
        const std::optional<QString> text = settings.readAppSetting(CompanyProfileRepository::profileSetting.name);
        if (!text || text->trimmed().isEmpty())
            return {};
        const std::optional<ordered_json> json = ZarnJson::tryParse(text->toUtf8());
        // Valid JSON that is no object, such as [], also gives the empty profile.
        return json && json->is_object() ? CompanyProfile::fromJson(*json) : CompanyProfile{};
    } catch (const std::exception&) {
        return {};
    }
}

// Every later PDF decodes the logo: it is looked at before it is copied.
void checkLogo(const QString& path)
{
    auto refuse = [](const QString& reason) {
        return ZarnError(QStringLiteral("Das Logo kann nicht verwendet werden: ") + reason);
    };
    if (QFileInfo(path).size() > CompanyProfileRepository::logoMaxBytes)
        throw refuse(QStringLiteral("Die Datei ist größer als 20 MB."));
    QImageReader reader(path);
    // The bytes decide, not the extension: a GIF renamed to logo.png is refused below.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg")
        throw refuse(QStringLiteral("Die Datei ist kein PNG- oder JPEG-Bild."));
    // Asks for the dimensions without decoding the picture, so a huge image is refused before its
    // pixels take memory.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw refuse(QStringLiteral("Das Bild lässt sich nicht lesen."));
    if (size.width() > CompanyProfileRepository::logoMaxSide || size.height() > CompanyProfileRepository::logoMaxSide)
        throw refuse(QStringLiteral("Das Bild ist %1 × %2 Pixel groß, erlaubt sind höchstens 10.000 Pixel je Seite.")
                         .arg(size.width())
                         .arg(size.height()));
}

} // namespace

CompanyProfileRepository::CompanyProfileRepository() : m_database(&ZarnDatabase::instance()) {}

CompanyProfileRepository::CompanyProfileRepository(ZarnDatabase& database) : m_database(&database) {}

CompanyProfile CompanyProfileRepository::load()
{
    WorkspaceRepository settings(*m_database);
    CompanyProfile profile = storedProfile(settings);
    if (profile.userName.trimmed().isEmpty())
        profile = profile.copyWith({.userName = CurrentUser::load(&settings)});
    // The cache gets the filled-in user name too, so cached() agrees with the returned profile.
    setCached(profile);
    return profile;
}

void CompanyProfileRepository::save(const CompanyProfile& profile)
{
    WorkspaceRepository settings(*m_database);
    // The cache is set last: if a write throws, cached() keeps the earlier profile.
    settings.write(profileSetting, ZarnJson::writeString(profile.toJson()));
    if (!profile.userName.trimmed().isEmpty())
        CurrentUser::save(profile.userName, &settings);
    setCached(profile);
}

QString CompanyProfileRepository::storeLogo(const QString& sourcePath)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        throw ZarnError(
            QStringLiteral("Die Logodatei „%1“ wurde nicht gefunden.").arg(QDir::toNativeSeparators(sourcePath)));
    checkLogo(sourcePath);
    // The extension follows the source's name in any case: "Logo.PNG" gives .png, "foto.jpeg"
    // gives .jpg.
    const QString target = newLogoPath(sourcePath.toLower().endsWith(QLatin1String(".png")));
    QString error;
    if (!ZarnPlatform::copyFileAtomically(sourcePath, target, &error))
        throw ZarnError(QStringLiteral("Das Firmenlogo konnte nicht übernommen werden: %1").arg(error));
    return target;
}

QString CompanyProfileRepository::newLogoPath(bool png)
{
    const QString folder = ZarnPath::join(m_database->dataDirectory(), brandingFolder);
    if (!QDir().mkpath(folder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(folder)));
    const QString extension = png ? QStringLiteral("png") : QStringLiteral("jpg");
    // The time in the name gives a new logo its own file; earlier copies are not deleted here, so
    // a profile holding an older path still finds its file.
    return ZarnPath::join(folder,
                          QStringLiteral("firmenlogo_%1.%2").arg(QString::number(ZarnClock::nowMillis()), extension));
}

CompanyProfile CompanyProfileRepository::cached()
{
    std::lock_guard lock(cachedMutex);
    return cachedProfile();
}

void CompanyProfileRepository::setCached(const CompanyProfile& profile)
{
    std::lock_guard lock(cachedMutex);
    cachedProfile() = profile;
}
