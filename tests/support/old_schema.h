#pragma once

#include <QString>

// Database files as an older program version left them, for upgrade tests, the probe and the
// benchmarks: base tables, the steps up to the version, the earlier shapes of the tables that
// later steps change, `user_version` and a workspace snapshot with one project.
namespace ZarnOldSchema {

// The one project every old file holds.
inline const QString projectId = QStringLiteral("p-altbestand");

// Writes `file` anew at `version` (2 to 48). With `sample`: two issues naming the firm "Muster
// Bau AG" in two spellings (one with trade "Trockenbau"), a bidder of that name with an e-mail,
// and a schedule task with trade "Trockenbau" and that firm, as far as the version has their
// tables. `issues` more plain issues (numbered defects naming the same firm) for larger files.
// Throws on any failure.
void write(const QString& file, int version, bool sample = false, int issues = 0);

} // namespace ZarnOldSchema
