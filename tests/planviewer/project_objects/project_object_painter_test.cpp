#include "planviewer/project_objects/project_object_painter.h"

#include "core/plan/project_object_service.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/support/overlay_image.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QPicture>
#include <gtest/gtest.h>

#include <thread>

using namespace OverlayImage;

namespace {

const QPointF at(60, 60);
const QColor red = QColor::fromRgba(0xFFD94A4A);
const QColor blue = QColor::fromRgba(0xFF0875D1);
const QColor green = QColor::fromRgba(0xFF36A269);
const QColor halo = QColor::fromRgba(0xFF8FE3B1);

PlanProjectObject object(const QString& id, ProjectObjectType type,
                         ProjectObjectStatus status = ProjectObjectStatus::open, int number = 0)
{
    PlanProjectObject o;
    o.id = id;
    o.type = type;
    o.status = status;
    o.projectNumber = number;
    o.position = at;
    return o;
}

// The pins drawn with the display ids of the project's rule over the objects themselves.
QImage pins(const QList<PlanProjectObject>& objects, const std::optional<QString>& selected = std::nullopt)
{
    PlanViewerProjectObjectPainter::Inputs in;
    in.objects = objects;
    in.selectedId = selected;
    const std::vector<PlanProjectObject> all(objects.begin(), objects.end());
    in.displayId = [all](const PlanProjectObject& o) { return ProjectObjectService::displayId(o, all); };
    return paint(120, 120, [&](QPainter& p) { PlanViewerProjectObjectPainter(in).paint(p); });
}

QImage withDisplayId(const PlanProjectObject& o, const QString& displayId)
{
    PlanViewerProjectObjectPainter::Inputs in;
    in.objects = {o};
    in.displayId = [displayId](const PlanProjectObject&) { return displayId; };
    return paint(120, 120, [&](QPainter& p) { PlanViewerProjectObjectPainter(in).paint(p); });
}

QImage badge(const QImage& image)
{
    return image.copy(QRect((at + QPointF(5, -19)).toPoint(), QSize(15, 15)));
}

QColor pixel(const QImage& image, const QPointF& offset)
{
    const QPoint p = (at + offset).toPoint();
    return colorAt(image, p.x(), p.y());
}

// The pins drawn onto a raster of the ratio twice: copied from the kept images, and as the vector
// shapes a PDF gets (a picture records them).
std::pair<QImage, QImage> copiedAndVector(int side, double ratio, const QColor& background,
                                          const std::function<void(QPainter&)>& draw)
{
    const auto canvas = [&] {
        QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        return image;
    };
    QImage copied = canvas();
    {
        QPainter p(&copied);
        draw(p);
    }
    QPicture picture;
    {
        QPainter p(&picture);
        draw(p);
    }
    QImage vector = canvas();
    {
        QPainter p(&vector);
        picture.play(&p);
    }
    return {copied, vector};
}

} // namespace

TEST(ProjectObjectPainter, RedDefectShowsTheBadgeOfItsProjectNumber)
{
    const PlanProjectObject defect =
        object(QStringLiteral("d"), ProjectObjectType::defect, ProjectObjectStatus::open, 7);
    const QImage image = pins({defect});
    EXPECT_TRUE(near(pixel(image, {-11, 3}), red, 6));
    EXPECT_EQ(alphaAt(image, 49, 63), 255);
    // The white ring on the disc's edge and no halo beyond it.
    EXPECT_TRUE(near(pixel(image, {-15, 0}), Qt::white, 40));
    EXPECT_TRUE(blank(image, QRect(60 - 23, 60 + 17, 4, 4)));
    // The badge is white with the number in the defect's red, the same as from "M-7"; 12 and the
    // rank 1 look different.
    const QImage seven = badge(image);
    EXPECT_TRUE(near(colorAt(seven, 2, 7), Qt::white, 10));
    int redInk = 0;
    for (int y = 0; y < seven.height(); ++y)
        for (int x = 0; x < seven.width(); ++x)
            redInk += near(colorAt(seven, x, y), red, 30) && alphaAt(seven, x, y) == 255;
    EXPECT_GT(redInk, 10);
    EXPECT_EQ(seven, badge(withDisplayId(defect, QStringLiteral("M-7"))));
    EXPECT_NE(seven, badge(withDisplayId(defect, QStringLiteral("M-0012"))));
    PlanProjectObject unnumbered = defect;
    unnumbered.projectNumber = 0;
    EXPECT_NE(seven, badge(pins({unnumbered})));
    EXPECT_EQ(badge(pins({unnumbered})), badge(withDisplayId(defect, QStringLiteral("M-0001"))));
}

TEST(ProjectObjectPainter, BadgeNumberIsTheLastPartWithoutLeadingZeros)
{
    const struct {
        const char* id;
        int number;
    } cases[] = {{"M-0012", 12}, {"A-0001", 1}, {"RFI-0300", 300}, {"M-12345", 12345}, {"M-00x7", 0},
                 {"RFI", 0},     {"", 0},       {"M-", 0},         {"X-Y-0003", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PlanViewerProjectObjectPainter::badgeNumber(QString::fromLatin1(c.id)), c.number) << c.id;

    // A badge that is not a number shows 0, as "M-0000" would.
    const PlanProjectObject defect = object(QStringLiteral("d"), ProjectObjectType::defect);
    EXPECT_EQ(badge(withDisplayId(defect, QStringLiteral("M-abc"))),
              badge(withDisplayId(defect, QStringLiteral("M-0000"))));
    // Four digits stay within the badge's width of 13 (broken onto lines when they must).
    const QImage wide = withDisplayId(defect, QStringLiteral("M-1234"));
    EXPECT_TRUE(blank(wide, QRect(int(at.x()) + 21, int(at.y()) - 30, 8, 40)));
}

TEST(ProjectObjectPainter, FinishedObjectsAreGreenWithTheirHalo)
{
    for (const ProjectObjectStatus status : {ProjectObjectStatus::done, ProjectObjectStatus::closed}) {
        const QImage task = pins({object(QStringLiteral("t"), ProjectObjectType::task, status)});
        EXPECT_TRUE(near(pixel(task, {-11, 3}), green, 6));
        // The halo between the disc (15) and its own edge (24), at 0.3 opacity.
        const QColor ring = pixel(task, {-20, 0});
        EXPECT_TRUE(near(ring, halo, 6)) << ring.name().toStdString();
        EXPECT_NEAR(alphaAt(task, 40, 60), 77, 3);
        EXPECT_TRUE(blank(task, QRect(60 - 27, 60 - 2, 2, 4)));
        // The finished defect keeps its own symbol: the glyphs differ.
        const QImage defect = pins({object(QStringLiteral("d"), ProjectObjectType::defect, status)});
        EXPECT_TRUE(near(pixel(defect, {-11, 3}), green, 6));
        if (ZarnIcons::available()) {
            EXPECT_NE(task.copy(50, 50, 20, 20), defect.copy(50, 50, 20, 20));
        }
    }
    // Open, in progress or waiting: the type's own colour and no halo.
    for (const ProjectObjectStatus status :
         {ProjectObjectStatus::open, ProjectObjectStatus::inProgress, ProjectObjectStatus::waiting}) {
        const QImage task = pins({object(QStringLiteral("t"), ProjectObjectType::task, status)});
        EXPECT_TRUE(near(pixel(task, {-11, 3}), blue, 6));
        EXPECT_TRUE(blank(task, QRect(60 - 22, 60 - 2, 4, 4)));
    }
    const QImage rfi = pins({object(QStringLiteral("r"), ProjectObjectType::rfi)});
    EXPECT_TRUE(near(pixel(rfi, {-11, 3}), QColor::fromRgba(0xFFE5A323), 6));
    if (ZarnIcons::available()) {
        // The white symbol sits in the middle of the disc.
        int white = 0;
        for (int y = 54; y < 66; ++y)
            for (int x = 54; x < 66; ++x)
                white += near(colorAt(rfi, x, y), Qt::white, 60);
        EXPECT_GT(white, 8);
    }
}

TEST(ProjectObjectPainter, SelectedObjectHasAFrameWithCornerDots)
{
    const PlanProjectObject defect = object(QStringLiteral("d"), ProjectObjectType::defect);
    const QImage plain = pins({defect}, QStringLiteral("other"));
    const QImage selected = pins({defect}, QStringLiteral("d"));
    for (const QPointF& edge : {QPointF(0, -21), QPointF(-21, 0), QPointF(21, 8), QPointF(-5, 21)}) {
        EXPECT_TRUE(near(pixel(selected, edge), blue, 30)) << edge.x() << "," << edge.y();
        EXPECT_EQ(alphaAt(plain, int(at.x() + edge.x()), int(at.y() + edge.y())), 0);
    }
    // The corner dots reach 3.5 beyond the frame.
    for (const QPointF& corner : {QPointF(-23, -23), QPointF(23, 23), QPointF(23, -23), QPointF(-23, 23)})
        EXPECT_TRUE(near(pixel(selected, corner), blue, 30)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(blank(selected, QRect(60 - 30, 60 - 30, 4, 4)));
}

TEST(ProjectObjectPainter, LaterObjectCoversTheEarlierAtTheSamePoint)
{
    const PlanProjectObject defect = object(QStringLiteral("d"), ProjectObjectType::defect);
    const PlanProjectObject task = object(QStringLiteral("t"), ProjectObjectType::task);
    EXPECT_TRUE(near(pixel(pins({defect, task}), {-11, 3}), blue, 6));
    EXPECT_TRUE(near(pixel(pins({task, defect}), {-11, 3}), red, 6));
}

TEST(ProjectObjectPainter, PositionsGoThroughTheMappingSizesDoNot)
{
    PlanViewerProjectObjectPainter::Inputs in;
    PlanProjectObject defect = object(QStringLiteral("d"), ProjectObjectType::defect);
    defect.position = QPointF(10, 15);
    in.objects = {defect};
    const QImage image = paint(
        120, 120, [&](QPainter& p) { PlanViewerProjectObjectPainter(in, QTransform(4, 0, 0, 4, 20, 0)).paint(p); });
    // Centre (60, 60); the disc keeps its radius of 15.
    EXPECT_TRUE(near(pixel(image, {-11, 3}), red, 6));
    EXPECT_TRUE(blank(image, QRect(60 - 19, 60 + 10, 3, 3)));
}

TEST(ProjectObjectLayer, PdfAreaDrawsThePinsOfTheActivePlanAtTheirViewPoints)
{
    ViewerPageEnv::Env env;
    const std::unique_ptr<PlanViewerPage> page = ViewerPageEnv::loadedPage(ViewerPageEnv::twoPagePlan());
    PlanViewerSession& session = page->session();
    const QRectF first = session.pdfController().pageRects().value(0);
    PlanProjectObject defect = object(QStringLiteral("d"), ProjectObjectType::defect, ProjectObjectStatus::open, 7);
    defect.planPath = *session.document().activePlanPath();
    defect.position = first.center();
    session.document().activeProjectObjects()->push_back(defect);
    arrangeSelection(session).selectedObjectId = defect.id;
    session.refresh();

    QWidget* layer = page->pdfArea()->layer(PdfArea::Layer::projectObjects);
    ASSERT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto grab = [&] {
        QImage image(layer->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        layer->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage image = grab();
    const std::optional<QTransform> toView = PdfArea::documentToView(session.pdfController());
    ASSERT_TRUE(toView);
    const QPoint c = toView->map(defect.position).toPoint();
    EXPECT_TRUE(near(colorAt(image, c.x() - 11, c.y() + 3), red, 6));
    EXPECT_TRUE(near(colorAt(image, c.x(), c.y() - 21), blue, 40));
    // The badge shows 7, as the painter draws "M-0007" there.
    const QImage drawn = paint(layer->width(), layer->height(), [&](QPainter& p) {
        PlanViewerProjectObjectPainter::Inputs in;
        in.objects = {defect};
        in.displayId = [](const PlanProjectObject&) { return QStringLiteral("M-0007"); };
        PlanViewerProjectObjectPainter(in, *toView).paint(p);
    });
    const QRect badgeArea(c + QPoint(5, -16), QSize(12, 11));
    EXPECT_EQ(image.copy(badgeArea), drawn.copy(badgeArea));

    // Deselected, the frame goes.
    arrangeSelection(session).selectedObjectId.reset();
    session.refresh();
    EXPECT_EQ(alphaAt(grab(), c.x(), c.y() - 21), 0);
}

// On a raster device the painter copies each look from an image drawn once; that must show what
// the vector shapes show.
TEST(ProjectObjectPainter, CopiedLooksOnImagesMatchTheVectorShapes)
{
    QList<PlanProjectObject> objects{object("d", ProjectObjectType::defect, ProjectObjectStatus::open, 8),
                                     object("t", ProjectObjectType::task, ProjectObjectStatus::done, 10000),
                                     object("r", ProjectObjectType::rfi, ProjectObjectStatus::waiting, 123)};
    objects[0].position = QPointF(40, 50);
    objects[1].position = QPointF(120, 60);
    objects[2].position = QPointF(80, 130);
    const auto draw = [&](QPainter& p) {
        PlanViewerProjectObjectPainter::Inputs in;
        in.objects = objects;
        in.selectedId = QStringLiteral("r");
        in.displayId = [](const PlanProjectObject& o) { return QStringLiteral("X-%1").arg(o.projectNumber); };
        PlanViewerProjectObjectPainter(std::move(in)).paint(p);
    };
    for (const double ratio : {1.0, 2.0}) {
        const auto [copied, vector] = copiedAndVector(200, ratio, Qt::white, draw);
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const QRgb a = copied.pixel(x, y);
                const QRgb b = vector.pixel(x, y);
                if (a != qRgb(255, 255, 255) || b != qRgb(255, 255, 255))
                    ++inked;
                if (std::abs(qRed(a) - qRed(b)) > 60 || std::abs(qGreen(a) - qGreen(b)) > 60 ||
                    std::abs(qBlue(a) - qBlue(b)) > 60)
                    ++differing;
            }
        ASSERT_GT(inked, 1000 * ratio * ratio);
        // Antialiased edges may fall half a pixel apart.
        EXPECT_LT(differing, inked / 20) << "ratio " << ratio << ": " << differing << " of " << inked;
    }
}

// A badge's image is only as large as its disc and number: long numbers wrapping onto many lines
// must still show whole, at every scale of the device.
TEST(ProjectObjectPainter, BadgeImagesHoldTheWholeNumber)
{
    for (const double ratio : {1.0, 1.5, 2.0})
        for (const int number : {7, 42, 1234, 99999, 1234567890}) {
            const QList<PlanProjectObject> objects{
                object("d", ProjectObjectType::defect, ProjectObjectStatus::open, number)};
            const auto draw = [&](QPainter& p) {
                PlanViewerProjectObjectPainter::Inputs in;
                in.objects = objects;
                in.displayId = [](const PlanProjectObject& o) { return QStringLiteral("X-%1").arg(o.projectNumber); };
                PlanViewerProjectObjectPainter(std::move(in), QTransform::fromTranslate(0.3, 0.7)).paint(p);
            };
            const auto [copied, vector] = copiedAndVector(120, ratio, Qt::transparent, draw);
            const QRect a = painted(copied);
            const QRect b = painted(vector);
            // The badge's number and ring make the top and right edges of a pin's ink.
            EXPECT_LE(std::abs(a.top() - b.top()), 1) << ratio << " " << number;
            EXPECT_LE(std::abs(a.right() - b.right()), 1) << ratio << " " << number;
            EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << ratio << " " << number;
        }
}

TEST(ProjectObjectPainter, KeptBadgesDrawAsFreshOnesAndFollowTheirNumberAndColour)
{
    const auto draw = [](const QList<PlanProjectObject>& objects) {
        QImage image(220, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        PlanViewerProjectObjectPainter::Inputs in;
        in.objects = objects;
        in.displayId = [](const PlanProjectObject& o) { return QStringLiteral("X-%1").arg(o.projectNumber); };
        // At a part of a pixel, so that every badge is a copy placed off the pixel grid.
        PlanViewerProjectObjectPainter(std::move(in), QTransform::fromTranslate(0.37, 0.61)).paint(p);
        return image;
    };
    QList<PlanProjectObject> objects;
    const int numbers[] = {7, 42, 1234, 10000, 42};
    for (int i = 0; i < 5; ++i) {
        objects.append(object(QString::number(i), i % 2 ? ProjectObjectType::task : ProjectObjectType::defect,
                              i == 3 ? ProjectObjectStatus::done : ProjectObjectStatus::open, numbers[i]));
        objects.last().position = QPointF(20 + i * 40, 60);
    }
    // Drawn on a thread of its own, every look is made afresh there.
    const auto fresh = [&](const QList<PlanProjectObject>& list) {
        QImage image;
        std::thread([&] { image = draw(list); }).join();
        return image;
    };
    // Here the looks are kept from one paint to the next; other numbers in other colours first.
    QList<PlanProjectObject> others = objects;
    for (PlanProjectObject& o : others) {
        o.projectNumber += 1;
        o.type = ProjectObjectType::rfi;
    }
    draw(others);
    EXPECT_EQ(draw(objects), fresh(objects));
    EXPECT_EQ(draw(objects), fresh(objects));

    // Renumbered, turned into another type or done: the badge shows it, not the kept one.
    QList<PlanProjectObject> changed = objects;
    changed[0].projectNumber = 8;
    changed[1].type = ProjectObjectType::rfi;
    changed[2].status = ProjectObjectStatus::done;
    const QImage after = draw(changed);
    EXPECT_EQ(after, fresh(changed));
    EXPECT_NE(after, draw(objects));
}

// New badges are drawn onto shared sheets and kept as views of their parts. Where a device ratio
// puts a badge's edge inside a device pixel, the raster engine reads a pixel beyond its image, so
// nothing of the sheet's memory beyond a part may show, whatever that memory held before.
TEST(ProjectObjectPainter, BadgesShowNothingOfTheSheetBeyondThem)
{
    const QColor stale(255, 0, 255);
    for (const double ratio : {1.25, 1.5}) {
        QImage image;
        // On a thread of its own, every badge is new there.
        std::thread([&] {
            {
                // Memory the sheets may be given next, left full of one colour.
                std::vector<QImage> used;
                for (int i = 0; i < 96; ++i) {
                    used.emplace_back(256 - i % 4 * 16, 120 - i % 3 * 20, QImage::Format_ARGB32_Premultiplied);
                    used.back().fill(stale);
                }
            }
            PlanViewerProjectObjectPainter::Inputs in;
            for (int i = 0; i < 120; ++i) {
                in.objects.append(
                    object(QString::number(i), ProjectObjectType(i % 3), ProjectObjectStatus(i % 5), 1 + i * 317));
                in.objects.last().position = QPointF(30 + (i % 12) * 41.3, 30 + (i / 12) * 37.7);
            }
            in.displayId = [](const PlanProjectObject& o) { return QStringLiteral("X-%1").arg(o.projectNumber); };
            image = QImage(int(540 * ratio), int(420 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            PlanViewerProjectObjectPainter(std::move(in)).paint(p);
        }).join();
        int shown = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                shown += near(colorAt(image, x, y), stale, 60) && alphaAt(image, x, y) > 0;
        EXPECT_EQ(shown, 0) << "ratio " << ratio;
    }
}
