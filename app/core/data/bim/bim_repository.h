#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class ZarnDatabase;
struct BimStructureProposal;
struct IfcModelSummary;

// One imported model as its row of bim_models holds it.
struct BimModelRecord {
    QString id;
    QString name;
    QString filePath;
    qint64 fileSize = 0;
    QString schemaName;
    QString application;
    QString discipline;
    QString building;
    qint64 storeyCount = 0;
    qint64 spaceCount = 0;
    qint64 elementCount = 0;
    QString importedAt;

    // Missing or NULL texts read as '', numbers as 0.
    static BimModelRecord fromRow(const ZarnRow& row);
    // The last part of the file path after "\" or "/".
    QString fileName() const;
    // Whether the IFC file is on disk now.
    bool fileExists() const;
};

// One storey of a model as bim_storeys holds it.
struct BimStoreyRecord {
    QString id;
    QString guid;
    QString name;
    QString longName;
    std::optional<double> elevation;
    qint64 elementCount = 0;
    qint64 spaceCount = 0;
    QString levelId; // '' while not linked to a project level

    static BimStoreyRecord fromRow(const ZarnRow& row);
};

// One space of a model as bim_spaces holds it.
struct BimSpaceRecord {
    QString id;
    QString storeyId;
    QString number;
    QString name;
    std::optional<double> area;

    static BimSpaceRecord fromRow(const ZarnRow& row);
};

// The imported building models of a project with their storeys, spaces and elements.
class BimRepository {
public:
    BimRepository();
    explicit BimRepository(ZarnDatabase& database);

    // Creates the four model tables and their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // The discipline label of a model file, never empty: the code before MODEL, PLAN or REV in the
    // name, a facade word, the plan folder keywords, "Architektur" for a bare house letter, else
    // "Sonstige".
    static QString disciplineFor(const QString& path);
    // The upper-case house letter of a model file: after "Haus" in the name, else the single letter
    // (not "T") after MODEL or PLAN; empty when neither.
    static QString buildingFor(const QString& path);
    // As above; with a summary of exactly one building, a name without a hint takes the letter
    // after "Haus" in that building's name and long name.
    static QString buildingFor(const QString& path, const IfcModelSummary* summary);

    // Stores the model of the file with its storeys, spaces and elements in one transaction,
    // replacing an earlier import of the same path (letter case ignored): that model keeps its
    // id, its first import time and the level and room links of storeys and spaces whose GUID
    // is still in the file. The file's size and time are read before the transaction opens.
    BimModelRecord saveModel(const QString& projectId, const QString& filePath, const IfcModelSummary& summary);
    // The project's models that are not deleted, by building, discipline and name.
    QList<BimModelRecord> models(const QString& projectId);
    // The live model whose path equals this one but for the case of ASCII letters.
    std::optional<BimModelRecord> modelByPath(const QString& projectId, const QString& filePath);
    QList<BimStoreyRecord> storeys(const QString& modelId);
    QList<BimSpaceRecord> spaces(const QString& modelId);
    // IFC type to element count, largest count first.
    std::vector<std::pair<QString, qint64>> typeCounts(const QString& modelId);
    // Marks the model removed (its rows stay) and live again.
    void deleteModel(const QString& modelId);
    void restoreModel(const QString& modelId);
    // The level label of a storey name: the first part (split at blanks, "_", "-", "·") that is a
    // level code ("00_E0" gives "EG"), else the plan-name level, else the trimmed text.
    static QString levelCode(const QString& text);
    // The model's storeys with elements or spaces as levels with their rooms, storeys of the same
    // level label in one level; the building from the model's letter.
    BimStructureProposal structureProposal(const BimModelRecord& model);
    // Links storeys to project levels and spaces to project rooms, all or nothing.
    void linkStructure(const QMap<QString, QString>& storeyLevels, const QMap<QString, QString>& spaceRooms);

    // Element rows are written and applied in batches of this many.
    static constexpr int elementBatchSize = 5000;

private:
    ZarnDatabase* m_database;
};
