// Projects and the company directory in the program's database (APPDATA), and database files of
// older program versions for trying the upgrade.
#include "probe_project_folder.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/company_directory_schema.h"
#include "core/data/workspace/workspace_document.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/projects/project_lifecycle.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "support/old_schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// Used for a newly added company and for the company nested in each participant row, so both
// outputs have the same shape.
ordered_json companyJson(const Company& company)
{
    return {{"id", str(company.id)},
            {"name", str(company.name)},
            {"shortName", str(company.shortName)},
            {"email", str(company.email)},
            {"phone", str(company.phone)},
            {"address", str(company.address)},
            {"countryCode", str(company.countryCode)},
            {"notes", str(company.notes)}};
}

// Accepts a text only if it is exactly the name of the role it parses to. The parser hands back a
// role rather than an error, so the way back through name() is what exposes an unknown text. The
// comparison respects case.
ProjectCompanyRole roleOf(const QString& text)
{
    const ProjectCompanyRole role = parseProjectCompanyRole(text);
    if (name(role) != text)
        throw ZarnError(QStringLiteral("Unbekannte Rolle: %1").arg(text));
    return role;
}

// Every project's cover and the files of the images folder, with the first bytes of their SHA-1.
ordered_json coversJson(const ZarnWorkspace& workspace)
{
    // Gives JSON null when the file cannot be opened, so a missing file stays distinct from an
    // empty one, which has a digest. Twelve hex digits are the first 6 of the 20 bytes, enough to
    // compare pictures by eye between two runs.
    auto digest = [](const QString& path) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return ordered_json();
        return str(
            QString::fromLatin1(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1).toHex().left(12)));
    };
    ordered_json projects = ordered_json::array();
    // An empty path and a path without a file both give "exists" false and "sha1" null;
    // "imagePath" tells the two cases apart.
    for (const ProjectInfo& project : workspace.projects())
        projects.push_back({{"id", str(project.id)},
                            {"number", str(project.number)},
                            {"imagePath", str(project.imagePath)},
                            {"exists", !project.imagePath.isEmpty() && QFileInfo(project.imagePath).isFile()},
                            {"sha1", project.imagePath.isEmpty() ? ordered_json() : digest(project.imagePath)}});
    // The folder is listed on its own and not through the projects, so a picture that no project
    // refers to shows up as well. Sorting by name, together with the insertion order that
    // ordered_json keeps, makes the output of two runs comparable.
    ordered_json files = ordered_json::object();
    const QDir folder(ZarnWorkspace::projectImagesDirectory());
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        files[name.toStdString()] = digest(folder.filePath(name));
    return {{"projects", projects}, {"imagesFolder", files}};
}

// The workspace the main window loads, as its document.
void loadInto(ZarnWorkspace& workspace)
{
    workspace.replace(loadProbeWorkspace(ZarnWorkspace::workspaceFile()));
}

// Collects one project with its plans and structures from the stored workspace, builds the package
// in memory and writes the file. The workspace is only read and is not stored again. Positional 0
// is the word "export", so the project id is at 1 and the target file at 2.
ordered_json exportPackage(const ZarnToolArgs& args)
{
    ZarnWorkspace workspace;
    loadInto(workspace);
    const ProjectInfo& project = probeProject(workspace.data(), args.positional(1, QStringLiteral("<id>")));
    const QString file = args.positional(2, QStringLiteral("<Datei.zarnova>"));
    // Plans come per project from plansOf(), while structures() covers the whole workspace and has
    // to be filtered by project id here.
    QList<ProjectStructure> structures;
    for (const ProjectStructure& structure : workspace.structures())
        if (structure.projectId == project.id)
            structures.append(structure);
    const QByteArray bytes =
        ProjectPackage::build(project, workspace.plansOf(project.id), structures, ZarnClock::nowLocal().toIso8601());
    QString error;
    if (!ZarnPlatform::writeFileAtomically(file, bytes, &error))
        throw ZarnError(QStringLiteral("Das Paket wurde nicht geschrieben: ") + error);
    ordered_json entries = ordered_json::array();
    // Lists the entries by decoding the bytes just built, not by repeating what went in. The list
    // therefore shows what a reader of the package finds, and a package that does not decode ends
    // the command here, after the file has been written.
    const SafeZipArchive written = SafeZip::decode(bytes);
    for (const SafeZipArchive::Entry& entry : written.entries())
        entries.push_back(str(entry.name));
    // "suggestedName" is only reported; the file went to the path given on the command line.
    return {{"id", str(project.id)},
            {"file", str(file)},
            {"suggestedName", str(ProjectPackage::suggestedFileName(project))},
            {"bytes", bytes.size()},
            {"entries", entries}};
}

// As the projects page imports; --as-copy answers the collision question with "Als Kopie importieren".
ordered_json importPackage(const ZarnToolArgs& args)
{
    const ProjectPackageContents contents =
        ProjectPackage::readFile(args.positional(1, QStringLiteral("<Datei.zarnova>")));
    ZarnWorkspace workspace;
    loadInto(workspace);
    // Asked before anything is added. Without --as-copy a collision ends the command here, and the
    // stored workspace stays as it was, because it is written only further down.
    const bool collision = ProjectLifecycle::importCollides(workspace, contents);
    if (collision && !args.flag(QStringLiteral("as-copy")))
        throw ZarnError(QStringLiteral("Ein Projekt mit gleicher ID oder Projektnummer ist bereits vorhanden. Mit "
                                       "--as-copy wird es als Kopie importiert."));
    // Whether a copy is made follows from the collision, not from the flag: --as-copy on a package
    // that collides with nothing imports it as it is, with 0 as the last argument. Only a real
    // copy draws a fresh unique number.
    const ProjectLifecycle::PackageImport added =
        ProjectLifecycle::importPackage(workspace, contents, collision, collision ? ZarnIdFactory::uniqueMicros() : 0);
    storeProbeWorkspace(workspace.data(), ZarnWorkspace::workspaceFile());
    // "packageId" is the id inside the package and "id" that of the project added to the
    // workspace; reading both beside "asCopy" shows which project the import led to. The covers
    // are read after the import and so include its picture.
    return {{"packageId", str(contents.project.id)},
            {"id", str(added.projectId)},
            {"asCopy", collision},
            {"message", str(added.message)},
            {"covers", coversJson(workspace)}};
}

// As the projects page deletes one project on this device: purge, covers, workspace, save.
ordered_json deleteProject(const ZarnToolArgs& args)
{
    ZarnWorkspace workspace;
    loadInto(workspace);
    // Held as a copy, not as a reference: the project is taken out of the workspace below, while
    // its id is still needed for the result.
    const ProjectInfo project = probeProject(workspace.data(), args.positional(1, QStringLiteral("<id>")));
    const ProjectLifecycle::PurgePlan plan = ProjectLifecycle::planPurge({project}, {}, {});
    // Worked out while the workspace still holds the project and the others beside it. Both the
    // purge and the removal of covers receive it, so it has to exist before either of them runs.
    const ProjectLifecycle::PurgeKept kept = ProjectLifecycle::keptBeside(workspace, plan.ids);
    const ProjectPurgeResult result = ProjectLifecycle::purgeStored(plan.ids, plan.backupReason(), kept);
    ProjectLifecycle::removeCoverImages(plan.projects, kept);
    ProjectLifecycle::removeFromWorkspace(workspace, plan.ids, {});
    // Comes last, after the stored records, the covers and the entry in memory are gone. If one of
    // those steps throws, this save is not reached.
    storeProbeWorkspace(workspace.data(), ZarnWorkspace::workspaceFile());
    return {{"deleted", str(project.id)},
            {"message", str(ProjectLifecycle::purgeReport(plan, result, 0))},
            {"covers", coversJson(workspace)}};
}

// Chooses the subcommand by the first word. "add" is handled in this function itself, the others
// in their own functions, each of which loads the stored workspace anew.
ordered_json project(const QStringList& arguments)
{
    // Branches off before the parsing below, because from-folder has options of its own, such as
    // --client or --no-plans, which the list below does not name. It receives the arguments whole,
    // including its own word.
    if (arguments.value(0) == QLatin1String("from-folder"))
        return probeProjectFromFolder(arguments);
    // One parse serves add, export, import and delete, so the lists hold the options of all four.
    // The first list names options that take a value, the second the plain flags.
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("cover"), QStringLiteral("location"), QStringLiteral("country"),
                             QStringLiteral("classification"), QStringLiteral("currency")},
                            {QStringLiteral("as-copy")});
    const QString command = args.positional(0, QStringLiteral("<add|export|import|delete|from-folder>"));
    if (command == QLatin1String("export"))
        return exportPackage(args);
    if (command == QLatin1String("import"))
        return importPackage(args);
    if (command == QLatin1String("delete"))
        return deleteProject(args);
    if (command != QLatin1String("add"))
        throw ZarnError(QStringLiteral("Unbekannter Befehl: project %1").arg(command));
    ProjectInfo added;
    added.id = args.positional(1, QStringLiteral("<id>"));
    added.number = args.positional(2, QStringLiteral("<number>"));
    added.name = args.positional(3, QStringLiteral("<name>"));
    added.location = args.option(QStringLiteral("location")).value_or(QString());
    // Country, classification and currency fall back to what a fresh ProjectInfo already holds, so
    // leaving an option out keeps the default of the type and does not blank the field.
    added.countryProfile = args.option(QStringLiteral("country")).value_or(added.countryProfile);
    added.classificationSystem = args.option(QStringLiteral("classification")).value_or(added.classificationSystem);
    added.currency = args.option(QStringLiteral("currency")).value_or(added.currency);
    if (const std::optional<QString> cover = args.option(QStringLiteral("cover"))) {
        // isFile() is false for a folder as well as for a missing path, so both are refused before
        // anything is copied.
        if (!QFileInfo(*cover).isFile())
            throw ZarnError(QStringLiteral("Das Projektbild „%1“ gibt es nicht.").arg(*cover));
        // The project refers to the path returned by the copy, not to the file named on the
        // command line.
        added.imagePath = ZarnWorkspace::copyProjectImage(added.id, *cover);
    }

    // Through the workspace save, as the projects page adds a project.
    WorkspaceRepository repository(ZarnDatabase::instance());
    const ordered_json stored = repository.loadWorkspace();
    // A null document means that no workspace has been saved yet; the project then goes into an
    // empty one.
    ShellWorkspace workspace = stored.is_null() ? ShellWorkspace{} : WorkspaceDocument::readEnvelope(stored);
    for (const ProjectInfo& project : workspace.projects) {
        // One match is enough: a new project "p2" with number "100" is refused if "p1" already has
        // number "100". The message names the number of the project found, which may differ from
        // the one typed when the ids match.
        if (project.id == added.id || project.number == added.number)
            throw ZarnError(QStringLiteral("Das Projekt %1 gibt es schon.").arg(project.number));
    }
    workspace.projects.append(added);
    // The first project becomes the active one; a project that is already active stays so.
    if (workspace.activeProjectId.isEmpty())
        workspace.activeProjectId = added.id;
    repository.saveWorkspace(WorkspaceDocument::buildEnvelope(workspace, ZarnClock::nowLocal().toIso8601()));
    return {{"id", str(added.id)},
            {"number", str(added.number)},
            {"name", str(added.name)},
            {"projects", workspace.projects.size()}};
}

// Reads the participants from the database at each call, so a list printed after an insertion
// contains the new row. "role" is the name that --role accepts, "roleLabel" the text for display.
// Without a trade both trade fields are null together.
ordered_json participantsJson(CompanyDirectoryRepository& repository, const QString& projectId)
{
    ordered_json rows = ordered_json::array();
    for (const ProjectCompany& row : repository.projectCompanies(projectId))
        rows.push_back({{"id", str(row.id)},
                        {"company", companyJson(row.company)},
                        {"role", str(name(row.role))},
                        {"roleLabel", str(label(row.role))},
                        {"tradeId", row.trade ? str(row.trade->id) : ordered_json()},
                        {"trade", row.trade ? str(row.trade->name) : ordered_json()},
                        {"contactName", str(row.contactName)},
                        {"contactEmail", str(row.contactEmail)},
                        {"contactPhone", str(row.contactPhone)},
                        {"notes", str(row.notes)},
                        {"openIssues", row.openIssues}});
    return rows;
}

// One repository serves whichever subcommand runs. Options such as --project are required only
// inside the branches that need them, so add-company and trade-for-title work without a project.
ordered_json directory(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("email"),
                                                              QStringLiteral("role"), QStringLiteral("trade")});
    const QString command = args.positional(0, QStringLiteral("<add-company|add-participant|trade-for-title|"
                                                              "participants|import>"));
    CompanyDirectoryRepository repository;
    if (command == QLatin1String("add-company"))
        return companyJson(repository.addCompany(args.positional(1, QStringLiteral("<name>"))));
    if (command == QLatin1String("add-participant")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        // Without --role the text "contractor" is used, and it passes through the same check as a
        // typed role. A missing e-mail or trade is handed on as an empty string.
        const QString id = repository.addParticipant(
            projectId, args.positional(1, QStringLiteral("<firm>")), args.option(QStringLiteral("email")).value_or(""),
            roleOf(args.option(QStringLiteral("role")).value_or(QStringLiteral("contractor"))),
            args.option(QStringLiteral("trade")).value_or(QString()));
        return {{"id", str(id)}, {"participants", participantsJson(repository, projectId)}};
    }
    if (command == QLatin1String("trade-for-title")) {
        const QString title = args.positional(1, QStringLiteral("<title>"));
        // Asks the schema helper directly on the open database instead of going through the
        // repository. No match is a normal result and is printed as a null "tradeId".
        const std::optional<QString> trade =
            CompanyDirectorySchema::tradeForTitle(ZarnDatabase::instance().database(), title);
        return {{"title", str(title)}, {"tradeId", trade ? str(*trade) : ordered_json()}};
    }
    if (command == QLatin1String("participants")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        return {{"project", str(projectId)}, {"participants", participantsJson(repository, projectId)}};
    }
    if (command == QLatin1String("import")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        return {{"project", str(projectId)}, {"linked", repository.importFromProjectData(projectId)}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: directory %1").arg(command));
}

ordered_json oldDatabase(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("version"), QStringLiteral("issues")},
                                                  {QStringLiteral("sample")});
    // toInt() returns 0 for text that is no whole number, so the flag is needed to tell "--version
    // 0" from "--version 1.5" or "--version abc".
    bool number = false;
    const int version = args.requireOption(QStringLiteral("version")).toInt(&number);
    if (!number)
        throw ZarnError(QStringLiteral("Die Version muss eine ganze Zahl sein."));
    const int issues = args.option(QStringLiteral("issues")).value_or(QStringLiteral("0")).toInt();
    const QString file = args.positional(0, QStringLiteral("<file>"));
    ZarnOldSchema::write(file, version, args.flag(QStringLiteral("sample")), issues);
    return {{"file", str(file)}, {"version", version}, {"sample", args.flag(QStringLiteral("sample"))}};
}

} // namespace

// The usage texts are written by hand: a new option or subcommand has to be added here as well as
// in the handler's parse list. The handlers receive the arguments from the subcommand word on,
// which is why their own values begin at positional 1; old-db has no subcommand and begins at 0.
QList<ZarnToolCommand> probeDirectoryCommands()
{
    return {
        {QStringLiteral("project"),
         QStringLiteral("project add [--cover <Bild>] [--location <Ort>] [--country <Land>] "
                        "[--classification <System>] [--currency <Code>] <id> <number> <name> | export <id> "
                        "<Datei.zarnova> | import "
                        "[--as-copy] <Datei.zarnova> | delete <id> | from-folder <Ordner> [--number N] [--name T] "
                        "[--location L] [--client C] [--manager M] [--country CC] [--phase P] [--no-plans] "
                        "[--no-models] [--propose-only]"),
         QStringLiteral("adds a project through the workspace save; exports and imports project packages and "
                        "deletes a project as the projects page does; from-folder reads a project folder, proposes "
                        "number, name, place and country and makes the project with its plans and models as "
                        "„Aus Ordner anlegen“ does (--country chooses the country after the reading)"),
         project},
        {QStringLiteral("directory"),
         QStringLiteral("directory add-company <name> | add-participant --project <id> [--email <e-mail>] [--role "
                        "<role>] [--trade <trade>] <firm> | trade-for-title <title> | participants --project <id> | "
                        "import --project <id>"),
         QStringLiteral("firms, participants and trades of the company directory"), directory},
        {QStringLiteral("old-db"), QStringLiteral("old-db --version <n> [--sample] [--issues <n>] <file>"),
         QStringLiteral("writes a database file as an older program version left it"), oldDatabase},
    };
}
