/*
 * Packs one project into a ZIP archive and turns such an archive back into records for a
 * workspace. On the way out, build reads the cover from disk, has document assemble the JSON and
 * zips both with the readme. On the way in, read checks the format, version and project id before
 * it converts the lists, and takeOver then rewrites ids and, for a copy, the number and name.
 * Neither step stores anything: writeCover is the only function here that writes to disk, and it
 * returns the path that takeOver left blank.
 */
#include "core/domain/project_package.h"

#include "core/domain/project_number.h"
#include "core/files/zip_writer.h"
#include "core/platform/durable_file.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString documentEntry = QStringLiteral("project.json");
const QString readmeEntry = QStringLiteral("README.txt");
// Has no dot of its own: build appends the extension, and read looks for this prefix followed by a
// dot.
const QString coverPrefix = QStringLiteral("project_cover");

ZarnError notAPackage()
{
    return ZarnError(QStringLiteral("Die Datei ist kein gültiges ZARNOVA-Projektpaket."));
}

// A missing or null key counts as an empty list, while a value of another type is an error. Each
// item goes through T::fromJson, so the result keeps the order of the array.
template <class T> QList<T> records(const ordered_json& document, const char* key)
{
    QList<T> result;
    const auto it = document.find(key);
    if (it == document.end() || it->is_null())
        return result;
    if (!it->is_array()) {
        ZarnJson::readArray(document, key, ZarnJson::Mode::record); // throws the readers' own sentence
        return result;
    }
    result.reserve(qsizetype(it->size()));
    for (const ordered_json& item : *it)
        result.append(T::fromJson(item));
    return result;
}

} // namespace

const QString& ProjectPackage::formatName()
{
    // Written into each document and compared exactly by read, so a changed text would make
    // existing packages unreadable.
    static const QString name = QStringLiteral("ZARNOVA Project Package");
    return name;
}

const QByteArray& ProjectPackage::readme()
{
    static const QByteArray text = QStringLiteral("ZARNOVA Project Package V1\n"
                                                  "Schema: 2\n"
                                                  "Projektbild ist eingebettet, sofern vorhanden. PDFs und "
                                                  "Anhänge sind in V1 nicht eingebettet.\n")
                                       .toUtf8();
    return text;
}

QString ProjectPackage::safeName(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        // Works on single UTF-16 units, so only ASCII letters and digits pass: "Haus Süd" becomes
        // "Haus_S_d", and a character outside the basic plane becomes two underscores.
        const char16_t u = c.unicode();
        const bool kept =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return safe;
}

QString ProjectPackage::suggestedFileName(const ProjectInfo& project)
{
    return safeName(project.number) + QLatin1Char('_') + safeName(project.name) + QStringLiteral(".zarnova");
}

QString ProjectPackage::imageExtension(const QString& name)
{
    // The extension keeps its dot, as the allowed list expects: "Foto.PNG" gives ".png", while
    // "Foto.tiff" and "Foto" both give ".jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    static const QStringList allowed = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".webp")};
    return allowed.contains(extension) ? extension : QStringLiteral(".jpg");
}

ordered_json ProjectPackage::document(const ProjectInfo& project, const QList<ProjectPlan>& plans,
                                      const QList<ProjectStructure>& structures, bool containsEmbeddedFiles,
                                      const QString& exportedAt)
{
    // An ordered object keeps its keys in the order they are added here, which is also their order
    // in the written file.
    ordered_json doc = ordered_json::object();
    doc["format"] = ZarnJson::str(formatName());
    doc["schemaVersion"] = schemaVersion;
    doc["exportedAt"] = ZarnJson::str(exportedAt);
    doc["appVersion"] = "17.10.5";
    doc["containsEmbeddedFiles"] = containsEmbeddedFiles;
    doc["project"] = project.toJson();
    ordered_json planList = ordered_json::array();
    for (const ProjectPlan& plan : plans) {
        // The lists span the whole workspace, so records of other projects must be left out.
        if (plan.projectId == project.id)
            planList.push_back(plan.toJson());
    }
    doc["plans"] = std::move(planList);
    ordered_json structureList = ordered_json::array();
    for (const ProjectStructure& structure : structures) {
        if (structure.projectId == project.id)
            structureList.push_back(structure.toJson());
    }
    doc["projectStructures"] = std::move(structureList);
    return doc;
}

QByteArray ProjectPackage::build(const ProjectInfo& project, const QList<ProjectPlan>& plans,
                                 const QList<ProjectStructure>& structures, const QString& exportedAt)
{
    QByteArray cover;
    QString coverName;
    // An empty path or one that names no existing file simply means a package without a cover. A
    // file that exists but can't be read stops the export instead.
    const QFileInfo coverFile(project.imagePath);
    if (!project.imagePath.isEmpty() && coverFile.isFile()) {
        QFile in(project.imagePath);
        if (!in.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Das Projektbild kann nicht gelesen werden: ") + in.errorString());
        cover = in.readAll();
        // readAll returns whatever it got before a failure, so without this check a truncated
        // image could end up in the package.
        if (in.error() != QFileDevice::NoError)
            throw ZarnError(QStringLiteral("Das Projektbild kann nicht gelesen werden: ") + in.errorString());
        // From the file's own name: a dot in a folder name says nothing about the image.
        const QString fileName = coverFile.fileName();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        // A non-empty coverName is from here on the sign that a cover is embedded. It drives both
        // the flag in the document and the extra entry, so an image file of zero bytes still
        // counts as a cover.
        coverName = coverPrefix + (dot < 0 ? QStringLiteral(".jpg") : fileName.mid(dot).toLower());
    }
    const ordered_json doc = document(project, plans, structures, !coverName.isEmpty(), exportedAt);

    ZipWriter zip;
    zip.addFile(documentEntry, ZarnJson::writeUtf8(doc, ZarnJson::Style::indented));
    if (!coverName.isEmpty())
        zip.addFile(coverName, cover);
    zip.addFile(readmeEntry, readme());
    return zip.finish();
}

void ProjectPackage::requireId(const ProjectInfo& project)
{
    // A blank id gets no database row, and its viewer state would be the file of the
    // single-project viewer.
    if (project.id.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt im Paket hat keine Kennung."));
}

ProjectPackageContents ProjectPackage::read(SafeZipArchive& archive)
{
    const SafeZipArchive::Entry* entry = archive.find(documentEntry);
    // A directory entry with this name does not count as the document.
    if (!entry || entry->isDirectory)
        throw ZarnError(QStringLiteral("project.json fehlt im ZARNOVA-Paket."));
    const ordered_json doc = ZarnJson::parse(archive.read(*entry));
    if (!doc.is_object())
        throw notAPackage();
    const auto format = doc.find("format");
    // The type is checked before the conversion, so a number or null under "format" is refused
    // with the general sentence.
    if (format == doc.end() || !format->is_string() || ZarnJson::toQString(*format) != formatName())
        throw notAPackage();

    ProjectPackageContents contents;
    // Without this key the version stays 0 and is refused below, like any other unsupported
    // number.
    const auto version = doc.find("schemaVersion");
    if (version != doc.end()) {
        // 2.0 and "2" are not versions this program wrote.
        if (!version->is_number_integer())
            throw notAPackage();
        // The JSON library keeps large positive integers as unsigned. Converted directly,
        // 18446744073709551615 would turn into -1, so anything above LLONG_MAX is capped there and
        // the message still shows a large positive version.
        contents.schemaVersion = version->is_number_unsigned() && version->get<quint64>() > quint64(LLONG_MAX)
                                     ? LLONG_MAX
                                     : version->get<qint64>();
    }
    if (contents.schemaVersion != 1 && contents.schemaVersion != 2)
        throw ZarnError(QStringLiteral("Schema-Version %1 wird noch nicht unterstützt.").arg(contents.schemaVersion));

    const auto project = doc.find("project");
    if (project == doc.end() || !project->is_object())
        throw notAPackage();
    contents.project = ProjectInfo::fromJson(*project);
    requireId(contents.project);
    contents.plans = records<ProjectPlan>(doc, "plans");
    contents.structures = records<ProjectStructure>(doc, "projectStructures");

    // Schema 1 packages are read without a cover, even if an entry of that name is present. For
    // schema 2 the first match in archive order wins: "project_cover.png" matches,
    // "project_cover_old.png" does not.
    if (contents.schemaVersion == 2) {
        for (const SafeZipArchive::Entry& candidate : archive.entries()) {
            if (!candidate.isDirectory && candidate.name.startsWith(coverPrefix + QLatin1Char('.'))) {
                contents.coverBytes = archive.read(candidate);
                contents.coverEntry = candidate.name;
                break;
            }
        }
    }
    return contents;
}

ProjectPackageContents ProjectPackage::readFile(const QString& path)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(path);
    return read(archive);
}

bool ProjectPackage::collides(const ProjectInfo& incoming, const QList<ProjectInfo>& projects)
{
    // Ids are compared exactly, unlike the numbers below, where case does not matter.
    for (const ProjectInfo& project : projects) {
        if (project.id == incoming.id)
            return true;
    }
    // firstFree hands back its base unchanged exactly when no project has that number, so a
    // different result means it is taken.
    return ProjectNumber::firstFree(incoming.number, projects) != incoming.number;
}

QString ProjectPackage::copyNumber(const QString& number, const QList<ProjectInfo>& projects)
{
    // For "A-7" this gives "A-7-IMPORT", or "A-7-IMPORT-2" when that is taken too.
    return ProjectNumber::firstFree(number + QStringLiteral("-IMPORT"), projects);
}

ProjectPackageImport ProjectPackage::takeOver(const ProjectPackageContents& contents,
                                              const QList<ProjectInfo>& projects, bool asCopy, qint64 stamp)
{
    ProjectPackageImport result;
    result.project = contents.project;
    // The path in the package belongs to the place of export. The cover gets a new one when
    // writeCover has stored it.
    result.project.imagePath.clear();
    if (asCopy) {
        // Only the number is checked against `projects`; the id is as unique as the caller's
        // stamp.
        result.project.id = QStringLiteral("project-") + QString::number(stamp);
        result.project.number = copyNumber(contents.project.number, projects);
        result.project.name = contents.project.name + QStringLiteral(" – Import");
    }
    // Must come after the copy branch, so that plans and structures get the new id. Without a copy
    // they are still set to the project's id, whatever owner the package gave them.
    const QString& id = result.project.id;
    result.plans.reserve(contents.plans.size());
    for (ProjectPlan plan : contents.plans) {
        // Only the owner changes: type, status and description are the plan's and come along.
        plan.projectId = id;
        result.plans.append(std::move(plan));
    }
    result.structures.reserve(contents.structures.size());
    for (ProjectStructure structure : contents.structures) {
        structure.projectId = id;
        result.structures.append(std::move(structure));
    }
    return result;
}

QString ProjectPackage::coverFileName(const QString& projectId, const QString& entryName)
{
    // The id goes through safeName so that a slash or colon in it can't alter the path, and the
    // extension is limited to the four known image types.
    return safeName(projectId) + QStringLiteral("_cover") + imageExtension(entryName);
}

QString ProjectPackage::writeCover(const QString& folder, const QString& projectId, const QString& entryName,
                                   const QByteArray& bytes)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner für Projektbilder kann nicht angelegt werden."));
    const QString target = ZarnPath::join(folder, coverFileName(projectId, entryName));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(target, bytes, &error))
        throw ZarnError(QStringLiteral("Das Projektbild kann nicht geschrieben werden: ") + error);
    return target;
}
