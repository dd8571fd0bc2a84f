#pragma once

#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ZarnDatabase;

// One room of the sample plan, in metres: x to the right, y downwards from the plan's upper left.
struct DemoRoom {
    QString id;
    QString number;
    QString name;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// What prepareWorkspace hands to the caller for the shell's workspace lists.
struct DemoWorkspaceParts {
    ordered_json project = ordered_json::object();
    ordered_json structure = ordered_json::object();
    ordered_json plan = ordered_json::object();
    QString pdfPath;
};

// Builds the sample project "ZARNOVA Musterprojekt – Schulhaus" in the local database: a plan with
// five rooms, two LVs with offers, awards, contracts and an invoice, measurements, pins, a markup,
// a small schedule and a site diary entry. Names, numbers and amounts are constants; the dates
// follow the day of the build. Made for one run; every call throws on the first failure.
class DemoProjectSeeder {
public:
    explicit DemoProjectSeeder(ZarnDatabase& database) : m_database(database) {}

    static QString projectId();
    static QString planId();
    static QString pdfFileName();
    static const QList<DemoRoom>& rooms();

    // The room's corners as stored plan points ({"dx","dy"}), clockwise from the upper left.
    static ordered_json boundary(const DemoRoom& room);
    // A plan point in metres as a stored plan point.
    static ordered_json pagePoint(double x, double y);
    // The A3 plan, the same drawing on every call.
    static QByteArray buildPlanPdf();

    bool exists();
    // Empties the sample's working data in one transaction; the project, its buildings, levels,
    // rooms and plans stay for the workspace to replace.
    void resetData();
    // Writes the plan PDF below the data folder (an existing file that cannot be replaced, say
    // open in a viewer, is kept) and returns the workspace records.
    DemoWorkspaceParts prepareWorkspace();
    // Fills the sample's data once the workspace holds its project, structure and plan; the log
    // lines in order.
    QStringList seed(const QString& pdfPath);

private:
    ZarnDatabase& m_database;
};
