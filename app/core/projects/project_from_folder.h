#pragma once

#include "core/domain/project_standard_profile.h"
#include "core/domain/workspace_records.h"
#include "core/projects/project_folder_scan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZarnWorkspace;

// The fields a folder reading proposes; a reading fills only those still empty (the country
// always follows a place that was found).
struct ProjectFolderFields {
    QString number;
    QString name;
    QString location;
    QString country = QStringLiteral("LI");
};

// A folder read for a new project: what it holds and the fields it proposes.
struct ProjectFolderReading {
    ProjectFolderContent content;
    ProjectFolderFields fields;
};

// What the folder proposes for a new project: the master data from its models' project and site
// names, the number from the codes its model file names begin with, and the summary line.
class ProjectFolderProposal {
public:
    static constexpr int modelsTried = 6;

    // "Ordner nicht gefunden." for a blank path or one that is no directory; none otherwise.
    static std::optional<QString> folderRefusal(const QString& path);
    // The newest models in the order they are asked for a place: "Architektur" first, then the
    // smaller file first; at most modelsTried.
    static std::vector<FolderModel> modelsToTry(const ProjectFolderContent& content);
    // One model's project and site names into the fields; true when they named a place, which
    // ends the search. `firstName` keeps the first non-empty project name met.
    static bool offer(ProjectFolderFields& fields, std::optional<QString>& firstName, const QString& project,
                      const QString& site);
    // After the models: the remembered name and the number where the fields are still empty.
    static void complete(ProjectFolderFields& fields, const std::optional<QString>& firstName,
                         const ProjectFolderContent& content);
    // The most frequent code (a capital, two or more capitals or digits, then "-") at the start of
    // the upper-cased model file names of the whole folder; a tie goes to the code met first in
    // path order. None when no name begins with a code.
    static std::optional<QString> numberFrom(const ProjectFolderContent& content);
    // "3 PDF · 3 IFC-Modelle (neuester Stand: 2) · 1 DWG · 0 DXF · Häuser A".
    static QString summary(const ProjectFolderContent& content);

    // The reading of the dialog: the scan on a worker, then the models one after another on
    // workers, then the number. `done` or `failed` ("Ordner konnte nicht gelesen werden: …") come
    // on the receiver's thread while it lives. The path must have passed folderRefusal.
    static void read(const QString& root, const ProjectFolderFields& fields, QObject* receiver,
                     std::function<void(ProjectFolderReading)> done, std::function<void(QString)> failed);
};

// What the user confirmed for a project from a folder; texts trimmed.
struct ProjectFromFolderRequest {
    QString number;
    QString name;
    QString location;
    QString client;
    QString projectManager;
    QString country = QStringLiteral("LI");
    QString phase = QStringLiteral("Ausführung / Bau");
    bool takePlans = true;
    bool takeModels = true;
    ProjectFolderContent content;
};

// What the run needs of the window beyond the workspace document.
class ProjectFromFolderHost {
public:
    virtual ~ProjectFromFolderHost() = default;
    virtual ZarnWorkspace& workspace() = 0;
    // In one state update: the project at the end of the list, active, the embedded viewer closed.
    virtual void addActiveProject(const ProjectInfo& project) = 0;
    // The Today dashboard.
    virtual void showToday() = 0;
};

// The run that makes a project from a read folder: the backup, the project and its profile, the
// plan PDFs as plans and revisions, the newest models into the model register, with a log the
// progress dialog follows. File work runs on ZarnTask, statements through ZarnAsync, one after
// another; the workspace changes on this object's thread. What is done before a failure stays.
class ProjectFromFolderRun : public QObject {
    Q_OBJECT
public:
    static constexpr const char* backupReason = "before_project_from_folder";

    ProjectFromFolderRun(std::shared_ptr<ProjectFromFolderHost> host, ProjectFromFolderRequest request,
                         QObject* parent = nullptr);

    // "Projektnummer und Projektname sind Pflichtfelder." or "Diese Projektnummer ist bereits
    // vorhanden." (any case, the input trimmed); none when the project may be made.
    static std::optional<QString> refusal(const ZarnWorkspace& workspace, const QString& number, const QString& name);
    // The record the run adds: "Neubau", "Aktiv", today, the folder in the description, the
    // default colour and the country's profile.
    static ProjectInfo projectRecord(const ProjectFromFolderRequest& request, qint64 stamp, const QDate& today);
    // Seconds with one decimal and a decimal point (12340 ms gives "12.3").
    static QString seconds(qint64 milliseconds);

    // Starts the run once; the log and done() follow through changed().
    void start();

    const QStringList& log() const { return m_log; }
    bool done() const { return m_done; }
    // The new project's id once it exists.
    const QString& projectId() const { return m_projectId; }
    const ProjectFromFolderRequest& request() const { return m_request; }
    // The backup taken at the start; none without a database file.
    const std::optional<QString>& backupFile() const { return m_backupFile; }
    // For tests: the elapsed time the closing line shows instead of the stopwatch's.
    void setElapsedForTests(std::function<qint64()> elapsed) { m_elapsed = std::move(elapsed); }

signals:
    void changed();

private:
    void add(const QString& line);
    void replaceLast(const QString& line);
    void backup();
    void createProject();
    void takePlans();
    void takeModels();
    void nextModel(std::size_t index);
    void modelsTaken();
    void finish();
    void fail(const QString& step, const QString& message);
    void markDone();

    std::shared_ptr<ProjectFromFolderHost> m_hostHold;
    ProjectFromFolderHost& m_host;
    ProjectFromFolderRequest m_request;
    UnifiedCore::ProjectStandardProfile m_profile;
    QStringList m_log;
    bool m_started = false;
    bool m_done = false;
    QString m_projectId;
    std::optional<QString> m_backupFile;
    std::vector<FolderModel> m_models;
    int m_taken = 0;
    QElapsedTimer m_timer;
    std::function<qint64()> m_elapsed;
};
