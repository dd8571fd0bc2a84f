#pragma once

#include "core/ava/sia451.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

// Writes NPK chapters as a SIA 451 text of fixed-column records and packs it into a CRBX file.
// The chapters come from `Sia451::chaptersFromRows`; the caller writes nothing while that reports
// problems or gives no chapter.
class Sia451Writer {
public:
    // The records, CR LF after each one, dated with the local time read once.
    static QString build(const QList<Sia451Chapter>& chapters, const QString& tenderCode, const QString& tenderTitle,
                         const QString& projectName, const QString& projectNumber, const QString& sender,
                         double vatPercent);
    // A ZIP archive of the one entry "SIAFILE.e1s" holding the text as UTF-8 without byte-order mark.
    static QByteArray crbx(const QString& text);

    // One record: each text at its start column, in column order (later ones overwrite where
    // they overlap), blanks between, none at the end.
    static QString line(const std::map<int, QString>& fields);
    // The text padded with blanks or cut to exactly that width.
    static QString _pad(const QString& text, int width);
    // "+" or "-", then |value| × 10^decimals rounded half away from zero, zero-padded to `digits`.
    static QString _digits(double value, int digits, int decimals);
    // Day, month and two-digit year without separators.
    static QString _date(const QDate& date);
    // One paragraph in pieces of at most 30 characters; a blank line is one empty piece.
    static QStringList wrap(const QString& text);
};
