#pragma once

#include "core/domain/workspace_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

class SafeZipArchive;

// A project package as read: the records and, for schema 2, the first cover entry.
struct ProjectPackageContents {
    qint64 schemaVersion = 0;
    ProjectInfo project;
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;
    QString coverEntry; // archive name of the cover; empty when the package brings none
    QByteArray coverBytes;
};

// The records an import adds to the workspace (the cover is written separately, last).
struct ProjectPackageImport {
    ProjectInfo project; // imagePath empty until the cover is written
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;
};

// One project's master data, plans and structure, and its cover image, in a ZIP file with the
// extension ".zarnova": building, strict reading and taking a package over into a workspace.
class ProjectPackage {
public:
    static constexpr qint64 schemaVersion = 2;
    static const QString& formatName(); // "ZARNOVA Project Package"
    static const QByteArray& readme();  // the README.txt entry, byte for byte

    // Every character other than A-Z, a-z, 0-9, "_" and "-" replaced by "_", one for one.
    static QString safeName(const QString& text);
    // Number "_" name ".zarnova", both made safe.
    static QString suggestedFileName(const ProjectInfo& project);
    // A cover's extension from the name's last dot, lower-cased; ".jpg" for no dot and for any
    // other than ".jpg", ".jpeg", ".png" and ".webp".
    static QString imageExtension(const QString& name);

    // The package document: the project's plans and structures picked from the workspace lists.
    static ordered_json document(const ProjectInfo& project, const QList<ProjectPlan>& plans,
                                 const QList<ProjectStructure>& structures, bool containsEmbeddedFiles,
                                 const QString& exportedAt);
    // The package bytes; the cover is read from the project's imagePath when that file exists.
    // Throws ZarnError when the cover cannot be read or the archive not written.
    static QByteArray build(const ProjectInfo& project, const QList<ProjectPlan>& plans,
                            const QList<ProjectStructure>& structures, const QString& exportedAt);

    // Throws ZarnError when the project's id is blank: such an id names no project of its own.
    static void requireId(const ProjectInfo& project);
    // Reads and checks everything; throws ZarnError with the sentence to show.
    static ProjectPackageContents read(SafeZipArchive& archive);
    static ProjectPackageContents readFile(const QString& path);

    // Same id, or the same number after lower-casing both.
    static bool collides(const ProjectInfo& incoming, const QList<ProjectInfo>& projects);
    // number "-IMPORT", else number "-IMPORT-" k for the first k from 2 that no project has.
    static QString copyNumber(const QString& number, const QList<ProjectInfo>& projects);
    // The records to add; as a copy with the id "project-" + stamp, the copy number and the
    // name + " – Import". Plan, revision, building, level and room ids stay as read.
    static ProjectPackageImport takeOver(const ProjectPackageContents& contents, const QList<ProjectInfo>& projects,
                                         bool asCopy, qint64 stamp);

    // The cover's file name in the images folder for the project.
    static QString coverFileName(const QString& projectId, const QString& entryName);
    // Writes the cover into `folder` (made when missing) as one atomic file and answers its
    // path; on failure nothing of it is left there and a ZarnError is thrown.
    static QString writeCover(const QString& folder, const QString& projectId, const QString& entryName,
                              const QByteArray& bytes);
};
