#pragma once

#include <QByteArray>
#include <QString>

// Standard-book archives of our own for tests, benchmarks and the probe: ÖNORM A 2063 books
// written with the program's ÖNORM writer, packed as the installer expects them.
namespace AvaBookFixture {

// A book of `groups` LGs with `subgroups` ULGs each and `positions` positions per ULG (at most
// 99), the first position of each ULG without unit.
QByteArray book(const QString& title, int groups = 2, int subgroups = 2, int positions = 3);
// A ZIP archive holding `bytes` under `entryName`.
QByteArray archive(const QString& entryName, const QByteArray& bytes);
// Writes `folder`/assets/data/ava/LB-HB-023-2021.zip and …-2015.zip (each with its book as
// "<name>.onlb") and `folder`/eigene.onlb; the paths written.
QStringList writeAssets(const QString& folder);

} // namespace AvaBookFixture
