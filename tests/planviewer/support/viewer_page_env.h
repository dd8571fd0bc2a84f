#pragma once

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_measurement.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A plan viewer page of its own project on a fresh data folder, shown and loaded.
namespace ViewerPageEnv {

inline const QString project = QStringLiteral("p-viewer-edits");

using ZarnTestDatabase::insertProject;

struct Env {
    Env()
    {
        ZarnTestDatabase::fresh();
        insertProject(project);
    }
    ~Env() { ZarnAsync::waitForIdle(); }
};

inline QString twoPagePlan()
{
    const QString path = ZarnTestEnv::freshDir() + QStringLiteral("/plan.pdf");
    const auto draw = [](QPainter& p) {
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(QRectF(40, 40, 400, 300));
    };
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), draw}, {QSizeF(595, 842), draw}}));
    return path;
}

// Loaded; with a PDF path the plan is open and its viewer ready.
inline std::unique_ptr<PlanViewerPage> loadedPage(const QString& pdf = {}, const QSize& size = QSize(900, 700),
                                                  const std::function<void(PlanViewerPage::Params&)>& arrange = {})
{
    PlanViewerPage::Params params;
    params.projectId = project;
    if (!pdf.isEmpty())
        params.initialPdfPath = pdf;
    if (arrange)
        arrange(params);
    auto page = std::make_unique<PlanViewerPage>(std::move(params));
    page->resize(size);
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->session().state().loaded; }, 5000));
    if (!pdf.isEmpty()) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->session().pdfController().isReady() && !page->session().state().restoringView; }, 5000));
    }
    return page;
}

inline PlanMeasurementPtr lengthAt(const QString& id, const QPointF& start, const QPointF& end = {})
{
    auto m = std::make_shared<LengthMeasurement>();
    m->id = id;
    m->start = start;
    m->end = end.isNull() ? start + QPointF(100, 0) : end;
    m->lengthMeters = 1;
    return m;
}

// 10 m at 1:100 in document units.
inline constexpr double tenMetres = 283.4646;

// Finishes a square from corner with the given side as the polygon being measured.
inline void finishSquare(PlanViewerSession& session, const QPointF& corner, double side)
{
    arrangeState(session).polygonPoints = {corner, corner + QPointF(side, 0), corner + QPointF(side, side),
                                           corner + QPointF(0, side)};
    session.quantities().finishPolygonMeasurement();
}

inline QStringList idsOf(const MeasurementList& list)
{
    QStringList ids;
    for (const PlanMeasurementPtr& m : *list)
        ids << m->id;
    return ids;
}

// The text of the page's snack bar, empty when it shows none.
inline QString snackText(const PlanViewerPage& page)
{
    const auto* snack = page.findChild<ZarnSnackBar*>(QStringLiteral("pv.snack"));
    return snack && snack->isVisible() ? snack->text() : QString();
}

// Runs the action on the modal widget of the given type once it is open.
template <class Dialog> void whenModal(std::function<void(Dialog*)> action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// Runs the action on the modal dialog with the object name once it is the open one: a dialog
// comes a turn after the press that asked for it and runs its own loop.
inline void onModalNamed(const QString& name, std::function<void(QDialog*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, name, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

} // namespace ViewerPageEnv
