#pragma once

#include "core/domain/company_profile.h"
#include "core/templates/print_layout.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>

// The sample page of one report kind that the print layout editor shows: fixed contents laid
// out by the report kit with the edited layout and the company profile, so it looks as a real
// report of that kind would. Plain synchronous code; screens run it on a worker.
namespace PrintLayoutSample {

// The row of the report kinds for the key; the first kind for an unknown key.
const PrintReport& reportInfo(const QString& key);
// The PDF bytes; the page header carries `now`, the facts their fixed date.
QByteArray build(const QString& reportKey, const PrintLayout& layout, const CompanyProfile& profile,
                 const ZarnDateTime& now);
// "Muster_<key>_<YYYY-MM-DD>", without the extension.
QString fileName(const QString& reportKey, const ZarnDateTime& now);
// The bytes as "Berichte/Vorlagen/<fileName>.pdf" of the data folder, an older file of that name
// replaced; the file's path. Throws ZarnError when it cannot be written.
QString write(const QString& reportKey, const QByteArray& pdf, const ZarnDateTime& now);

} // namespace PrintLayoutSample
