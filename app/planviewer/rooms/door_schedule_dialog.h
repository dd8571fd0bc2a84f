#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// "Türliste einlesen": one entry per file found, named "doors.file." + its file name, and
// "Andere Datei …" ("doors.file.other"). The chosen file's path, "" for another file, none when
// closed otherwise.
class DoorScheduleDialog {
public:
    static std::optional<QString> ask(QWidget* context, const QStringList& files);
};
