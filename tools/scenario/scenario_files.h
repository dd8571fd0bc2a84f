#pragma once

#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// The files of the training scenario, made from its data file with the program's own writers.
// The same data always give the same bytes.
namespace ScenarioFiles {

// Relative path in the scenario folder ("plaene/…", "modell/…", "lv/…", "angebote/…",
// "fotos/…") and its bytes, in a fixed order; the data file itself is not among them.
using File = std::pair<QString, QByteArray>;

QList<File> all(const ordered_json& data);

QByteArray planPdf(const ordered_json& data, const ordered_json& plan);
QByteArray model(const ordered_json& data);
QByteArray tender(const ordered_json& data, const ordered_json& lv);
QByteArray offer(const ordered_json& data, const ordered_json& lv, const ordered_json& bidder);
QByteArray photo(int index);
// A bidder's unit price of a position: the calculation price scaled per bidder and position.
double offerPrice(const ordered_json& lv, const ordered_json& bidder, int position, double calculationPrice);

// QPdfWriter stamps each file with the time and a fresh id: both become fixed texts of the same
// length, so the cross-reference offsets stay valid.
QByteArray fixedPdf(QByteArray pdf, const QString& seed);

} // namespace ScenarioFiles
