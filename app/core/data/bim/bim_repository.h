#pragma once

#include "core/data/zarn_executor.h"

#include <QString>

// The imported building models of a project with their storeys, spaces and elements.
class BimRepository {
public:
    // Creates the four model tables and their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // The discipline label of a model file, never empty: the code before MODEL, PLAN or REV in the
    // name, a facade word, the plan folder keywords, "Architektur" for a bare house letter, else
    // "Sonstige".
    static QString disciplineFor(const QString& path);
    // The upper-case house letter of a model file: after "Haus" in the name, else the single letter
    // (not "T") after MODEL or PLAN; empty when neither.
    static QString buildingFor(const QString& path);
};
