/*
 * Draws a ten-metre square area on a loaded plan, then takes the extras block through a full
 * cycle: start a cut-out, draw it, enter a depth, remove the cut-outs. Each step acts through the
 * widget or the session and the next one reads the area back, so the order of steps matters.
 */
#include "planviewer/measurements/area_extras_widget.h"

#include "planviewer/support/viewer_page_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Null unless the plan holds exactly one measurement and it is an area, so a stray second shape
// does not pass unnoticed.
std::shared_ptr<AreaMeasurement> onlyArea(PlanViewerPage& page)
{
    const MeasurementList list = page.session().document().activeMeasurements();
    return list->size() == 1 ? std::dynamic_pointer_cast<AreaMeasurement>(list->front()) : nullptr;
}

QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(AreaExtrasWidget, ShowsCutOutsAndVolumeAndActsOnTheArea)
{
    ViewerPageEnv::Env env;
    const std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();
    const double side = ViewerPageEnv::tenMetres;
    session.setTool(PlanTool::area);
    ViewerPageEnv::finishSquare(session, QPointF(50, 50), side);
    ASSERT_NE(onlyArea(*page), nullptr);

    {
        const std::unique_ptr<QWidget> plain(page->areaExtras(*onlyArea(*page), nullptr));
        EXPECT_TRUE(labelTexts(*plain).contains(QStringLiteral("AUSSPARUNG & VOLUMEN")));
        EXPECT_EQ(plain->findChild<QPushButton*>(QStringLiteral("area-extras-remove-cutouts")), nullptr);
        EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("area-extras-volume")), nullptr);
        plain->findChild<QPushButton*>(QStringLiteral("area-extras-draw-cutout"))->click();
    }
    // The click has made this area the target, so the next finished square becomes its hole
    // instead of a second area.
    EXPECT_EQ(session.state().cutoutTargetId, onlyArea(*page)->id);
    const double two = side / 5;
    ViewerPageEnv::finishSquare(session, QPointF(100, 100), two);

    const std::unique_ptr<AreaExtrasWidget> block(
        new AreaExtrasWidget(session.quantities(), session, *onlyArea(*page)));
    // The sides are 10 m and 10 / 5 = 2 m, so the net area is 100 − 2 × 2 = 96 m².
    EXPECT_TRUE(
        labelTexts(*block).contains(QStringLiteral("Brutto 100,00 m² − 1 Aussparung 4,00 m² = Netto 96,00 m²")));
    EXPECT_EQ(block->depthField()->placeholderText(), QStringLiteral("z. B. 0,08"));
    block->depthField()->setText(QStringLiteral("0,25"));
    QTest::keyClick(block->depthField(), Qt::Key_Return);
    // A newly built block shows what the area stores, not what was typed into the old field. The
    // volume uses the net area: 96 × 0.25 = 24 m³.
    const std::unique_ptr<QWidget> withDepth(page->areaExtras(*onlyArea(*page), nullptr));
    EXPECT_EQ(withDepth->findChild<QLineEdit*>(QStringLiteral("area-extras-depth"))->text(), QStringLiteral("0,25"));
    EXPECT_EQ(withDepth->findChild<QLabel*>(QStringLiteral("area-extras-volume"))->text(),
              QStringLiteral("Volumen: 24,00 m³"));

    withDepth->findChild<QPushButton*>(QStringLiteral("area-extras-remove-cutouts"))->click();
    EXPECT_NEAR(onlyArea(*page)->areaSquareMeters, 100, 1e-3);
    EXPECT_TRUE(onlyArea(*page)->holes.isEmpty());
}
