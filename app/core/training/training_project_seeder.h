#pragma once

#include "core/format/zarn_json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The workspace parts of the training project, ready to be appended to the shell's lists.
struct TrainingProjectParts {
    ordered_json project = ordered_json::object();   // the project's JSON form, with the training id
    ordered_json structure = ordered_json::object(); // the structure's JSON form
    QList<ordered_json> plans;
    QList<ordered_json> documents;    // placed in the project's system folders
    QMap<QString, QString> planFiles; // plan id -> copied PDF
    QString modelPath;
    QStringList photoPaths;
};

// Builds the training project from the program's own assets.
class TrainingProjectSeeder {
public:
    virtual ~TrainingProjectSeeder() = default;

    // The fixed id and full name under which the training scenario creates its project.
    static QString projectId();
    static QString projectName();

    using Factory = std::function<std::unique_ptr<TrainingProjectSeeder>()>;
    // Installs how seeders are made; an empty factory leaves training unavailable.
    static void setFactory(Factory factory);
    // A new seeder; throws ZarnError while the training data are not installed.
    static std::unique_ptr<TrainingProjectSeeder> create();

    // Copies plans, model and photos into the data folder and returns the parts. Throws.
    virtual TrainingProjectParts prepareWorkspace() = 0;
    // Fills the database with the training scenario; returns report lines. Throws.
    virtual QStringList seed(const TrainingProjectParts& parts) = 0;
};
