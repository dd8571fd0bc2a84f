#include "planviewer/controls/pdf_area.h"

#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/overlay_image.h"
#include "planviewer/support/viewer_page_env.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace OverlayImage;

namespace {

const QColor stroke = QColor::fromRgba(0xFF2E7D32);

// A plan zoomed in on its second page, and a rectangle markup on that page.
struct CacheFixture {
    ViewerPageEnv::Env env;
    QString pdf = ViewerPageEnv::twoPagePlan();
    std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(pdf);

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
        PlanMarkup m = session().newMarkup(PlanMarkupKind::rectangle, document.topLeft());
        m.end = document.bottomRight();
        m.colorValue = stroke.rgba();
        m.lineWidth = 4;
        session().addMarkupUndoable(m);
        return m.id;
    }

    QImage markups() const
    {
        QWidget* layer = page->pdfArea()->layer(PdfArea::Layer::markups);
        QImage image(layer->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        layer->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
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
    const QPoint at = f.leftEdge(box);
    ASSERT_TRUE(shows(f.markups(), at));

    // Same layout, same view: only the records tell the plans apart.
    const QString other = ViewerPageEnv::twoPagePlan();
    f.session().openPdfFromPath(other);
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.session().activePlanPath(), other);
    EXPECT_TRUE(blank(f.markups(), QRect(f.leftEdge(box) - QPoint(4, 4), QSize(9, 9))));

    f.session().activatePdfIndex(0);
    ASSERT_TRUE(f.ready());
    EXPECT_TRUE(shows(f.markups(), f.leftEdge(box)));
}
