#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/pdf_area.h"

#include "core/plan/markup_service.h"
#include "planviewer/controls/overlay_text.h"
#include "planviewer/controls/overlay_tile_cache.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/overlay_image.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace OverlayImage;

namespace {

const QColor stroke = QColor::fromRgba(0xFF2E7D32);

// A plan zoomed in on its second page, and a rectangle markup on that page.
struct CacheFixture {
    ViewerPageEnv::Env env;
    QString pdf = ViewerPageEnv::twoPagePlan();
    // Wide enough that the plan, between the side panels, keeps about 900 pixels.
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(pdf, QSize(1349, 700));

    PlanViewerSession& session() const { return page->session(); }
    PdfViewerController& controller() const { return session().pdfController(); }

    bool ready(double zoom = 1.5)
    {
        if (!QTest::qWaitFor([&] { return controller().isReady() && !session().state().restoringView; }, 6000) ||
            controller().pageRects().size() != 2)
            return false;
        controller().showPoint(controller().pageRects().at(1).center(), zoom, 0);
        return true;
    }

    QString addRectangle(const QRectF& document)
    {
        PlanMarkup m = session().markups().newMarkup(PlanMarkupKind::rectangle, document.topLeft());
        m.end = document.bottomRight();
        m.colorValue = stroke.rgba();
        m.lineWidth = 4;
        session().addMarkupUndoable(m);
        return m.id;
    }

    // Every tile in view painted at the current zoom: a zoom sharpens over several frames.
    bool settled() const
    {
        return QTest::qWaitFor([&] { return !page->pdfArea()->overlayPending(); }, 8000);
    }

    QImage markups() const
    {
        QWidget* layer = page->pdfArea()->layer(PdfArea::Layer::markups);
        QImage image(layer->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        layer->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The markups layer as a cache made now paints it from the session's records.
    QImage fresh() const
    {
        QWidget* layer = page->pdfArea()->layer(PdfArea::Layer::markups);
        QImage image(layer->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const std::optional<QTransform> toView = PdfArea::documentToView(controller());
        if (!toView)
            return image;
        OverlayTileCache tiles;
        QPainter p(&image);
        tiles.paint(p, image.rect(), *toView, 1, [&](QPainter& canvas, const QTransform& toCanvas, const QRectF&) {
            MarkupOverlayPainter::Inputs in;
            for (const PlanMarkup& m : *session().document().activeMarkups())
                in.markups.append(m);
            in.selectedMarkupId = session().selection().selectedMarkupId;
            in.minTextPixels = OverlayText::readablePixels;
            MarkupOverlayPainter(std::move(in), toCanvas).paint(canvas);
        });
        return image;
    }

    // The view point of the middle of the rectangle's left edge.
    QPoint leftEdge(const QRectF& document) const
    {
        const std::optional<QTransform> toView = PdfArea::documentToView(controller());
        return toView ? toView->map(QPointF(document.left(), document.center().y())).toPoint() : QPoint(-1, -1);
    }
};

bool shows(const QImage& image, const QPoint& p)
{
    return image.rect().contains(p) && near(colorAt(image, p.x(), p.y()), stroke, 30) &&
           alphaAt(image, p.x(), p.y()) > 150;
}

} // namespace

TEST(PdfAreaOverlayCacheTest, EditUndoRedoZoomAndPanShowNoStaleOverlay)
{
    CacheFixture f;
    ASSERT_TRUE(f.ready());
    const QRectF page = f.controller().pageRects().at(1);
    const QRectF box(page.center() - QPointF(60, 40), QSizeF(120, 80));
    ASSERT_TRUE(blank(f.markups(), QRect(f.leftEdge(box) - QPoint(4, 4), QSize(9, 9))));

    f.addRectangle(box);
    const QPoint at = f.leftEdge(box);
    EXPECT_TRUE(shows(f.markups(), at));
    f.session().undo();
    EXPECT_TRUE(blank(f.markups(), QRect(at - QPoint(4, 4), QSize(9, 9))));
    f.session().redo();
    EXPECT_TRUE(shows(f.markups(), at));

    // Zoomed in, the edge sits further out from the centre and nothing is left where it was.
    PdfArea& area = *f.page->pdfArea();
    const qint64 beforeZoom = area.overlayTilesPainted();
    f.controller().showPoint(box.center(), 3, 0);
    const QPoint zoomed = f.leftEdge(box);
    ASSERT_GT(std::abs(zoomed.x() - at.x()), 20);
    ASSERT_TRUE(f.settled());
    const QImage afterZoom = f.markups();
    EXPECT_TRUE(shows(afterZoom, zoomed));
    EXPECT_TRUE(blank(afterZoom, QRect(at - QPoint(4, 4), QSize(9, 9))));
    const qint64 frame = area.overlayTilesPainted() - beforeZoom;
    ASSERT_GT(frame, 0);

    // The same view again paints nothing; a pan at the same zoom paints less than a frame.
    const qint64 beforePan = area.overlayTilesPainted();
    f.markups();
    EXPECT_EQ(area.overlayTilesPainted(), beforePan);
    f.controller().showPoint(box.center() + QPointF(20, 10), 3, 0);
    const QPoint panned = f.leftEdge(box);
    ASSERT_GT(zoomed.x() - panned.x(), 40);
    ASSERT_TRUE(f.settled());
    const QImage afterPan = f.markups();
    EXPECT_TRUE(shows(afterPan, panned));
    EXPECT_TRUE(blank(afterPan, QRect(zoomed - QPoint(4, 4), QSize(9, 9))));
    EXPECT_LT(area.overlayTilesPainted() - beforePan, frame);
}

TEST(PdfAreaOverlayCacheTest, AnotherPlanShowsItsOwnRecords)
{
    CacheFixture f;
    ASSERT_TRUE(f.ready());
    const QRectF page = f.controller().pageRects().at(1);
    const QRectF box(page.center() - QPointF(60, 40), QSizeF(120, 80));
    f.addRectangle(box);
    // Tiles are painted within a budget per frame, and the page may still be laid out: on a busy
    // machine the first frame neither finishes them nor shows the final view.
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(shows(f.markups(), f.leftEdge(box)));

    // Same layout, same view: only the records tell the plans apart.
    const QString other = ViewerPageEnv::twoPagePlan();
    f.session().openPdfFromPath(other);
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.session().document().activePlanPath(), other);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(blank(f.markups(), QRect(f.leftEdge(box) - QPoint(4, 4), QSize(9, 9))));

    f.session().activatePdfIndex(0);
    ASSERT_TRUE(f.ready());
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(shows(f.markups(), f.leftEdge(box)));
}

TEST(PdfAreaOverlayCacheTest, EditsRepaintTheTilesTheirRecordsMeetAndLeaveNothingStale)
{
    CacheFixture f;
    ASSERT_TRUE(f.ready());
    const QRectF page = f.controller().pageRects().at(1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            f.addRectangle(QRectF(page.left() + 60 + x * 80, page.top() + 200 + y * 90, 40, 30));
    f.session().refresh();
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.markups(), f.fresh());
    PdfArea& area = *f.page->pdfArea();
    const qint64 full = area.overlayTilesPainted();

    const MarkupList list = f.session().document().activeMarkups();
    const QString deleted = (*list)[20].id;
    struct Edit {
        const char* name;
        std::function<void()> run;
    };
    const QList<Edit> edits = {
        {"moved",
         [&] {
             MarkupService::translate((*list)[7], QPointF(25, 15));
             f.session().refresh();
         }},
        {"selected",
         [&] {
             arrangeSelection(f.session()).selectedMarkupId = (*list)[12].id;
             f.session().refresh();
         }},
        {"deleted",
         [&] {
             arrangeSelection(f.session()).selectedMarkupId = deleted;
             f.session().deleteSelectedMedia();
         }},
        {"undone", [&] { f.session().undo(); }},
    };
    for (const Edit& edit : edits) {
        const qint64 before = area.overlayTilesPainted();
        edit.run();
        // A frame: only the tiles of the records' areas before and after are painted again, and
        // the layer is the one painted from scratch.
        const QImage frame = f.markups();
        const qint64 painted = area.overlayTilesPainted() - before;
        EXPECT_GE(painted, 1) << edit.name;
        EXPECT_LE(painted, 8) << edit.name;
        EXPECT_EQ(frame, f.fresh()) << edit.name;
        EXPECT_FALSE(area.overlayPending()) << edit.name;
    }
    EXPECT_TRUE(std::any_of(list->begin(), list->end(), [&](const PlanMarkup& m) { return m.id == deleted; }));
    EXPECT_GT(full, 8);

    // After a zoom, once nothing is pending, the layer is the one painted from scratch there.
    f.controller().showPoint(page.center(), 2.5, 0);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.markups(), f.fresh());
}
