#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QString>

class ZarnDatabase;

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

    // The project's models that are not deleted, by building, discipline and name.
    QList<BimModelRecord> models(const QString& projectId);

private:
    ZarnDatabase* m_database;
};
