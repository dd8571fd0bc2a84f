#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_state_document.h"

#include <QString>

class ZarnDatabase;

// The plan viewer state rows of the database, one document per project, and the plan rooms and
// quantity items derived from each saved document.
class PlanviewerStateStore {
public:
    explicit PlanviewerStateStore(ZarnDatabase& database) : m_database(database) {}

    // Writes the project's plan viewer state row on its own (its errors reach the caller),
    // then derives plan rooms and quantity items in a second transaction; a failure of
    // that derivation is only reported on standard error.
    void save(const QString& projectId, const ordered_json& state);
    // The same with the texts written already: the row takes the compact text, the derivation
    // reads the document.
    void saveWritten(const QString& projectId, const PlanStateWrite& state);
    // The stored state document, or null when there is none or it is not an object.
    ordered_json load(const QString& projectId);

private:
    void save(const QString& projectId, const QString& text, const ordered_json& state);

    ZarnDatabase& m_database;
};
