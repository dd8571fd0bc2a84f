#pragma once

#include "core/testing/reference_suite.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class ShellContext;

// What the test page "Leistungstest" keeps for the life of the main window; nothing is saved.
struct ShellPerformanceState {
    QString perfFolder;
    QString perfDefects = QStringLiteral("2000");
    bool perfRunning = false;
    // The suite, a model import or the 3D test is under way.
    bool referenceRunning = false;
    QList<ReferenceResult> referenceResults;
    // The lines under "ERGEBNIS": the performance run, the 3D test and the model import into the
    // test project each replace them.
    QStringList perfLog;
};

// The administration's section "leistungstest": the performance test project built from a folder
// of real plans, and the reference files. Each action goes on to its end when the page is left,
// showing nothing more; `done` runs at its end (tests).
class ZARN_APP_EXPORT ShellPerformance {
public:
    static inline const QString demoProjectId = QStringLiteral("demo-musterprojekt");
    // Reference case 13 (the DWG) and case 10 (the first DXF drawing).
    static constexpr int dwgCase = 12;
    static constexpr int dxfCase = 9;

    static QWidget* buildPerformanceTestPage(ShellContext& context);

    static void runPerformanceTest(ShellContext& context, std::function<void()> done = {});
    static void runReferenceSuite(ShellContext& context, std::function<void()> done = {});
    static void importReferenceModels(ShellContext& context, std::function<void()> done = {});
    static void importModelIntoDemo(ShellContext& context, std::function<void()> done = {});
    static void testReferenceMeshes(ShellContext& context, std::function<void()> done = {});
    // Opens the drawing of the reference case in the CAD viewer for the active project.
    static void openReferenceDrawing(ShellContext& context, int caseIndex, std::function<void()> done = {});

    static ShellPerformanceState& state(ShellContext& context);
};
