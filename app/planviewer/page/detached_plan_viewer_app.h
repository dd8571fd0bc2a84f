#pragma once

#include "core/format/zarn_json.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class PlanViewerPage;
class PlanViewerSession;

// The root of a plan viewer in a window of its own: header with the plan's names, breadcrumb,
// and the whole plan viewer for the payload's project and plan.
class DetachedPlanViewerApp {
public:
    QString projectLabel;
    QString planLabel;
    QString pdfPath;
    QString pdfName;
    QString projectId;
    QString planId;
    QString revisionId;
    QString revision;
    // The window to close from the header; none when the app is its own process.
    QPointer<QWidget> windowController;
    // Handed to the page (PlanViewerParams::acceptanceSection).
    std::function<QWidget*(const QString& projectId, const QString& planObjectId, QWidget* parent)> acceptanceSection;

    static constexpr const char* windowTitle = "ZARNOVA · Planviewer";

    // Absent or null keys take their defaults; a value that is not text throws ZarnError.
    static DetachedPlanViewerApp fromPayload(const ordered_json& payload, QWidget* windowController = nullptr);

    // The screen: header, breadcrumb, divider and the plan viewer page.
    QWidget* build(QWidget* parent = nullptr) const;

    // What the header and breadcrumb name for the plan the session shows: the payload's plan and
    // revision while its file is the active one (or none is), another revision of the same plan
    // with the payload's names, any other plan by its record's number and title (the tab's name
    // without them) and its record's revision.
    struct Heading {
        QString plan;
        QString revision;
        bool operator==(const Heading&) const = default;
    };
    Heading heading(const PlanViewerSession& session) const;
    // Shows the window of this process and runs the event loop; 0 when the window was closed.
    int run() const;
};
