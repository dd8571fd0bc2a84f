/*
 * Follows the quantity legend card on one loaded plan: it appears through the navigation toggle,
 * groups measurements into rows, keeps its lower right corner while it grows, and goes away
 * through its close button or when the plan closes. Measurements are pushed straight into the
 * document's list and the session is then notified, after which rows and size are read from the
 * card.
 */
#include "planviewer/measurements/quantity_legend_widget.h"

#include "core/plan/plan_measurement.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/viewer_page_env.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using ViewerPageEnv::Env;
using ViewerPageEnv::loadedPage;
using ViewerPageEnv::twoPagePlan;

// Name and kind are the same for every wall made here, so colour is what sets the groups apart.
PlanMeasurementPtr wall(const QString& id, qint64 colour, double metres = 2)
{
    auto m = std::make_shared<LengthMeasurement>();
    m->id = id;
    m->quantityName = QStringLiteral("GK-Wand");
    m->colorValue = colour;
    m->lengthMeters = metres;
    m->start = QPointF(100, 100);
    m->end = QPointF(200, 100);
    return m;
}

// Joins each row into one string of name, type, count, total and unit, so that content and order
// are compared in one step.
QStringList rowTexts(const QuantityLegendPanel& legend)
{
    QStringList texts;
    for (const QuantityLegendRow& row : legend.rows())
        texts << row.name + QStringLiteral(" ") + row.type + QStringLiteral(" · ") + QString::number(row.count) +
                     QStringLiteral("× ") + row.totalText() + QLatin1Char(' ') + row.unit;
    return texts;
}

} // namespace

TEST(QuantityLegendPanelTest, FloatsInTheLowerRightCornerOfThePlanAndClosesThroughTheToggle)
{
    Env env;
    auto page = loadedPage(twoPagePlan());
    PlanViewerSession& session = page->session();
    PdfArea* area = page->pdfArea();
    EXPECT_EQ(area->quantityLegend(), nullptr);

    session.navigation().toggleQuantityLegend();
    QuantityLegendPanel* legend = area->quantityLegend();
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(legend->emptyLabel()->isVisible());
    EXPECT_EQ(legend->emptyLabel()->text(), "Noch keine Messungen auf diesem Plan.");
    EXPECT_EQ(legend->closeButton()->toolTip(), "Mengenlegende ausblenden");

    // This is a handle on the document's own list, so it also serves for the additions further
    // down.
    const MeasurementList list = session.document().activeMeasurements();
    list->push_back(wall("w1", 0xFF1565C0));
    list->push_back(wall("w2", 0xFF1565C0));
    list->push_back(wall("w3", 0xFF1565C0, 1.5));
    list->push_back(wall("w4", 0xFFD94A4A));
    session.notify(PlanChange::measurements);
    // Three walls of one colour add up to 2 + 2 + 1.5 = 5.50 m. The fourth has another colour and
    // gets its own row.
    EXPECT_EQ(rowTexts(*legend), QStringList({"GK-Wand Länge · 3× 5,50 m", "GK-Wand Länge · 1× 2,00 m"}));
    EXPECT_FALSE(legend->emptyLabel()->isVisible());

    const QRect card = legend->geometry();
    EXPECT_EQ(card.width(), QuantityLegendPanel::cardWidth);
    // QRect::right() is x + width − 1, hence the + 1 here and for the bottom edge.
    EXPECT_EQ(card.right() + 1, area->width() - PdfArea::legendRightMargin);
    EXPECT_EQ(card.bottom() + 1, area->height() - PdfArea::legendBottomMargin);
    EXPECT_LT(card.height(), PdfArea::legendMaxHeight);
    // Over every layer, where the pointer reaches it.
    QToolButton* close = legend->closeButton();
    EXPECT_EQ(area->childAt(close->mapTo(area, close->rect().center())), close);

    // Many groups: the card stops at its greatest height and scrolls.
    for (int i = 0; i < 20; ++i)
        list->push_back(wall(QStringLiteral("x%1").arg(i), 0xFF000000 + i));
    // Twenty new colours bring the legend to 22 groups, too many for the card's height, while the
    // bottom margin must stay the same.
    session.notify(PlanChange::measurements);
    EXPECT_EQ(legend->geometry().height(), PdfArea::legendMaxHeight);
    EXPECT_EQ(legend->geometry().bottom() + 1, area->height() - PdfArea::legendBottomMargin);

    QTest::mouseClick(legend->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.document().data().showQuantityLegend; }, 2000));
    EXPECT_EQ(area->quantityLegend(), nullptr);
    // The switch is kept in the document's data, so a save is expected to be pending after the
    // change.
    EXPECT_TRUE(session.savePending());

    // Without an open plan there is no card, whatever the switch says.
    session.navigation().toggleQuantityLegend();
    EXPECT_NE(area->quantityLegend(), nullptr);
    session.closePlan(0);
    EXPECT_EQ(area->quantityLegend(), nullptr);
}
