#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One building model (IFC) found in a project folder.
struct FolderModel {
    QString path;
    // House letter from the file name, or empty.
    QString building;
    // Never empty.
    QString discipline;
    // From the file name when datedByName, else the file's modification time.
    QDateTime date;
    qint64 size = 0;
    bool datedByName = false;

    // The last segment of the path split at "\" or "/".
    QString fileName() const;
    // The identity of a model line: a named model's file name without its dates, else house and
    // discipline.
    QString key() const;
};

struct FolderLocation {
    QString place;
    // "DE", "AT", "CH" or "LI".
    QString country;

    // "Innsbruck, Österreich"; the place alone for an unknown country code.
    QString label() const;
};

// What a project folder holds: drawing counts and the building models.
struct ProjectFolderContent {
    QString root;
    int pdfCount = 0;
    int dwgCount = 0;
    int dxfCount = 0;
    // In listing order.
    std::vector<FolderModel> models;

    // The distinct house letters of the models, sorted.
    QStringList buildings() const;
    // One model per key (dated by name before dated by file time, then the later, then the
    // larger), sorted by key.
    std::vector<FolderModel> newestModels() const;
};

// Reads an existing project folder tree so that a project can be made from it.
class ProjectFolderScan {
public:
    // Synchronous: callers run it off the UI thread. Throws ZarnError naming the folder when the
    // root cannot be read.
    static ProjectFolderContent scan(const QString& root);
    // A postcode with a place ("6020 Innsbruck", "A-6900 Bregenz", "10115 Berlin"); nothing without one.
    static std::optional<FolderLocation> location(const QString& text);
    // The text before the first comma without a leading "HB", "TB" or "NB".
    static QString projectName(const QString& folderName);
    // The last day.month.year (2000 to 2099) in the name; a day past the month's end rolls over.
    static std::optional<QDate> dateFromName(const QString& fileName);
};
