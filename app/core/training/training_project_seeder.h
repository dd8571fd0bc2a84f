#pragma once

#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The workspace parts of the training project, ready to be appended to the shell's lists.
struct TrainingProjectParts {
    ordered_json project = ordered_json::object();   // the project's JSON form, with the training id
    ordered_json structure = ordered_json::object(); // the structure's JSON form
    QList<ordered_json> plans;                       // in the scenario's order
    QList<ordered_json> documents;                   // the model, the LVs, the photos
    QMap<QString, QString> planPaths;                // plan key -> written PDF
    QString modelPath;                               // the copy in "Modell"
    QMap<QString, QString> photoPaths;               // photo name -> written photo
};

// Builds the training project from the scenario shipped with the program (":/schulung/…"): the
// scenario's data file and files, its dates moved so that its reference day is today, and the
// workspace parts written into the training folder of the data folder.
class TrainingProjectSeeder {
public:
    // An asset path ("assets/schulung/skiverleih/daten.json") to its bytes; throws when missing.
    using AssetLoader = std::function<QByteArray(const QString& path)>;
    using Point = std::pair<double, double>;

    // Today is the local date unless given; assets come from the program's bundle unless given.
    explicit TrainingProjectSeeder(std::optional<QDate> today = std::nullopt, AssetLoader loader = {});
    virtual ~TrainingProjectSeeder() = default;

    // The fixed id and texts of the training project.
    static QString projectId();
    static QString projectNumber();
    static QString projectName();
    static QString projectLocation();
    // The scenario folder below the assets and the training folder below the data folder.
    static QString scenarioFolder();
    static QString trainingFolderName();

    using Factory = std::function<std::unique_ptr<TrainingProjectSeeder>()>;
    // Installs how seeders are made; an empty factory leaves training unavailable.
    static void setFactory(Factory factory);
    // A new seeder; throws ZarnError while the training data are not installed.
    static std::unique_ptr<TrainingProjectSeeder> create();
    // Registers "schulung.rcc" beside the program and, when it holds the scenario, installs the
    // factory of the real seeder. Returns whether the scenario is there.
    static bool installBundled(const QString& folder);
    // The training folder of the data folder.
    static QString trainingFolder();

    // Copies plans, model, LVs and photos into the training folder and returns the parts. Throws.
    virtual TrainingProjectParts prepareWorkspace();
    // Fills the database with the training scenario; returns report lines. Throws.
    virtual QStringList seed(const TrainingProjectParts& parts);

    // The decoded data file, read once.
    const ordered_json& data();
    // The asset's bytes, neutralised when it is text (".json", ".onlv", ".ifc", in any case).
    QByteArray _loadAsset(const QString& path) const;
    // The bundle's bytes of an asset path; throws ZarnError when it is missing.
    static QByteArray _bundle(const QString& path);
    static QString neutralText(const QString& text);
    // The ordered pairs (raw text, sample text) that neutralText replaces.
    static const std::vector<std::pair<QString, QString>>& nameTable();

    // Today − reference day in calendar days; computed on first use and kept.
    int _offsetDays();
    // A scenario date ("2027-01-22") moved by the offset (0 while it is not computed).
    QDate date(const QString& text) const;
    QDate today() const { return m_today; }

    static ordered_json planPoint(const ordered_json& plan, double x, double y);
    static std::vector<Point> _points(const ordered_json& value);
    static double polygonArea(const std::vector<Point>& points);
    static double polygonPerimeter(const std::vector<Point>& points);
    static double _sqrt(double s);
    static QString roomId(const QString& number);
    static QString levelId(const QString& name);
    static QString planId(const QString& key);
    static QString _eur(double amount);
    static double _round2(double value);

    // Plan type and discipline of a plan number.
    static QString planType(const QString& number);
    static QString discipline(const QString& number);
    // "ovrs-doc-" and the file name's runs of other characters than a–z and 0–9 as "-".
    static QString documentId(const QString& fileName);
    // The day as "dd.MM.yyyy".
    static QString dayText(const QDate& day);

private:
    QString assetPath(const QString& relative) const;
    // Writes below the training folder; a failing write over an existing file keeps that file.
    QString write(const QStringList& parts, const QByteArray& bytes) const;

    AssetLoader m_loader;
    QDate m_today;
    std::optional<ordered_json> m_data;
    std::optional<int> m_offset;
};
