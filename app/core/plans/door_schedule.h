#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One door or window of a schedule; the room comes from the number itself ("1.02.T1" is in 1.02).
struct DoorScheduleEntry {
    QString number;
    QString roomNumber;
    QString type;
    QString elements;
    std::optional<double> widthMeters;
    std::optional<double> heightMeters;
    // "" when the column is missing or holds a dash.
    QString fireRating;
    std::optional<double> soundInsulationDb;
    // "Rohbaulichte" or "Stockaußenmaß", "" without size.
    QString sizeSource;

    bool operator==(const DoorScheduleEntry&) const = default;
};

// A door or window list read from the rows of one spreadsheet sheet.
struct DoorSchedule {
    QList<DoorScheduleEntry> entries;

    // Entries lacking a width or a height.
    int withoutSize() const;

    // Null when none of the first 60 rows is a header row; rows that cannot be read are skipped.
    static std::optional<DoorSchedule> parse(const QList<QStringList>& rows);
};
