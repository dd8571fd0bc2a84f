#pragma once

#include "core/data/zarn_executor.h"
#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// The normalised form of the workspace document: projects, buildings, levels, rooms,
// plans, revisions, document folders and documents, rewritten by id inside the save's
// transaction. Ids of the document are unique only within a project; a stored row keeps
// the plain id where it is free and "<project>::<id>" where it is not.
namespace WorkspaceTables {

using OwnerMap = QHash<QString, QString>; // stored row id -> owning project id
using IdSet = QSet<QString>;
using Signatures = QHash<QString, QByteArray>; // project id -> its signature

// Per project, the compact JSON of everything of it the tables hold: its entries in the projects,
// plans, structures, document folders and documents, in their order, each after a letter naming
// its list. An equal text needs no rewrite.
Signatures projectSignatures(const ordered_json& workspace);

// Rewrites the eight tables from the document; throws on a repeated project number,
// a wrong type or any SQL error (the caller's transaction then rolls back).
void replaceNormalizedWorkspace(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp);
// The same for the rows of `projectIds` only, while the rows of every other project of the
// document are as the document has them: those rows stay untouched, and the ids given come out
// as the whole rewrite gives them. Projects missing from the document still go with their rows,
// and project numbers are checked across all projects.
void replaceNormalizedProjects(ZarnExecutor& tx, const ordered_json& workspace, const QString& timestamp,
                               const IdSet& projectIds);

// "?,?,…" with `count` marks, and the ids as bound values, for "id IN (…)" batches.
QString placeholders(qsizetype count);
QVariantList idArgs(const QStringList& ids);

OwnerMap ownerMap(ZarnExecutor& tx, const QString& sql, const QVariantList& args = {});
QString stableScopedId(const QString& id, const QString& projectId, const OwnerMap& owners, IdSet& used);
void upsertRow(ZarnExecutor& tx, const QString& table, const QVariantMap& row, const QStringList& keepOnUpdate = {});
void deleteStale(ZarnExecutor& tx, const QString& table, const OwnerMap& owners, const IdSet& keptIds,
                 const IdSet& projectIds);

QString defaultCurrencyForCountry(const std::optional<QString>& code);
QString defaultExchangeForCountry(const std::optional<QString>& code);
QString defaultLibraryForCountry(const std::optional<QString>& code);
QString defaultClassificationForCountry(const std::optional<QString>& code);

} // namespace WorkspaceTables
