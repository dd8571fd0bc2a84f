// The markup list operations of the session: its rows, the CSV export through the host's save
// question, and the jump from a row to its record.
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/markup_list.h"
#include "core/platform/file_dialog_service.h"
#include "planviewer/interaction/pdf_viewport.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString markupListProject = QStringLiteral("p-markup-list");
// The CSV is expected to carry the file name with its extension, "A-101.PDF", while the proposed
// export name contains just "A-101".
const QString markupListPlan = QStringLiteral("/p/A-101.PDF");

// A ready viewer at a zoom the test sets; it records where it was asked to go.
class Viewport : public PdfViewport {
public:
    double zoomValue = 1;
    // A member because pageRects() returns a reference, which must stay valid after the call.
    QList<QRectF> rects{QRectF(8, 8, 595, 842)};
    // The controller this viewport is attached to, null while there is none; setController keeps
    // it in step with attach and detach.
    PdfViewerController* controller = nullptr;
    struct Shown {
        QPointF point;
        double zoom;
    };
    // The calls of showPoint in order, with the zoom each one asked for.
    QList<Shown> shown;

    // Detaches so that the controller is not left holding a pointer to a destroyed viewport. The
    // controller must therefore still be alive here, or have been cleared with
    // setController(nullptr) before.
    ~Viewport() override
    {
        if (controller)
            controller->detach(this);
    }
    bool isReady() const override { return true; }
    double zoom() const override { return zoomValue; }
    double minZoom() const override { return 0.1; }
    double maxZoom() const override { return pdfViewerMaximumZoom; }
    QList<double> zoomStops() const override { return {1, 2}; }
    std::optional<QPointF> centerPosition() const override { return QPointF(300, 400); }
    int pageCount() const override { return 1; }
    std::optional<int> currentPageNumber() const override { return 1; }
    const QList<QRectF>& pageRects() const override { return rects; }
    const PdfEngine* document() const override { return nullptr; }
    // Document, local and global coordinates coincide in this and the following mappings, so the
    // tests can compare points directly with the records' document coordinates.
    std::optional<QPointF> documentToLocal(const QPointF& d) const override { return d; }
    std::optional<QRectF> documentToLocal(const QRectF& d) const override { return d; }
    std::optional<QPointF> localToDocument(const QPointF& l) const override { return l; }
    std::optional<QPointF> globalToDocument(const QPointF& g) const override { return g; }
    std::optional<QPointF> documentToGlobal(const QPointF& d) const override { return d; }
    QPointF globalToLocal(const QPointF& g) const override { return g; }
    // Records the request without carrying it out: zoomValue stays as the test set it, and the
    // last argument is ignored.
    void showPoint(const QPointF& point, double zoom, int) override { shown.append({point, zoom}); }
    void setZoom(double, int) override {}
    void zoomIn(int) override {}
    void zoomOut(int) override {}
    void goToPage(int, int) override {}
    void fitPage(int, int) override {}
    void requestRepaint() override {}
    // Setting the same controller again does nothing, which avoids a second attach. Otherwise the
    // old one is detached before the new one is attached, and null merely detaches.
    void setController(PdfViewerController* c) override
    {
        if (controller == c)
            return;
        if (controller)
            controller->detach(this);
        controller = c;
        if (c)
            c->attach(this);
    }
};

class MarkupListHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    QList<FileDialogRequest> saves;
    // The answer to the save question; while it is empty, the host behaves as if the user had
    // cancelled.
    std::optional<QString> saveTo;

    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override {}
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    // The request is recorded before the answer is given, so a cancelled export can be inspected
    // as well.
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        saves << request;
        return saveTo;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }
};

struct MarkupListEnv {
    // Members are destroyed in reverse order, so the session, and with it the PDF controller,
    // would be gone before ~Viewport could detach from it. This body runs while both still exist.
    ~MarkupListEnv() { viewport.setController(nullptr); }

    // Opens the plan with a note at (50, 60), a rectangle from (100, 100) to (200, 140), a polyline
    // and a length; the view restore of the plan has ended.
    void openPlan()
    {
        session->openPdfFromPath(markupListPlan, QStringLiteral("A-101"));
        viewport.setController(&session->pdfController());
        // qWaitFor keeps the event loop running while it waits, up to 5 seconds, so that the
        // restore of the view does not overlap with what a test does next.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session->state().restoringView; }, 5000));
        PlanMarkup note(QStringLiteral("note"), markupListPlan, PlanMarkupKind::note,
                        ZarnDateTime::local(2026, 3, 5, 9, 0), QPointF(50, 60), 1);
        note.text = QStringLiteral("Prüfen");
        note.lvPositionId = QStringLiteral("lv-1");
        PlanMarkup box(QStringLiteral("box"), markupListPlan, PlanMarkupKind::rectangle,
                       ZarnDateTime::local(2026, 3, 5, 10, 0), QPointF(100, 100), 1);
        box.end = QPointF(200, 140);
        // The active lists belong to the open plan, so they are filled after it has been opened;
        // assign replaces whatever they held.
        session->document().activeMarkups()->assign({note, box});
        auto polyline = std::make_shared<PerimeterMeasurement>();
        polyline->id = QStringLiteral("poly");
        polyline->planPath = markupListPlan;
        polyline->closed = false;
        polyline->points = {QPointF(0, 0), QPointF(30, 0), QPointF(30, 90)};
        // No LV position has this id, so the row must get an empty label instead of failing.
        polyline->lvPositionId = QStringLiteral("gone");
        auto line = std::make_shared<LengthMeasurement>();
        line->id = QStringLiteral("line");
        line->planPath = markupListPlan;
        line->start = QPointF(10, 10);
        line->end = QPointF(30, 50);
        session->document().activeMeasurements()->assign({polyline, line});
        // The number of lv-2 consists of blanks and its title ends in one, which tells leaving out
        // a blank part from trimming a kept one.
        arrangeDocument(*session).lvPositions = {
            LvPosition(QStringLiteral("lv-1"), QStringLiteral("01.02"), QStringLiteral("Estrich"), {}, {}),
            LvPosition(QStringLiteral("lv-2"), QStringLiteral("  "), QStringLiteral("Putz "), {}, {}),
        };
    }

    // Reads the rows afresh on each call and returns a copy. An unknown id records a failure and
    // gives an empty entry, so the test carries on instead of stopping here.
    MarkupListEntry entry(const QString& id)
    {
        for (const MarkupListEntry& e : session->markups().markupListEntries())
            if (e.id == id)
                return e;
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }

    // Host and viewport come before the loaded session so that they outlive it. The session
    // reference below binds to a member of loaded and therefore has to follow it.
    MarkupListHost host;
    Viewport viewport;
    LoadedSession loaded{markupListProject, &host};
    std::unique_ptr<PlanViewerSession>& session = loaded.session;
};

QStringList idsOf(const QList<MarkupListEntry>& entries)
{
    QStringList ids;
    for (const MarkupListEntry& e : entries)
        ids << e.id;
    return ids;
}

// A file that cannot be opened reads as empty, so a missing export fails at the check for the
// leading bytes.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MarkupListSession, RowsAreTheActivePlansMarkupsThenMeasurementsWithTheirLvLabels)
{
    MarkupListEnv env;
    // With no plan open there is no active list, and the result is empty rather than an error.
    EXPECT_TRUE(env.session->markups().markupListEntries().isEmpty());
    env.openPlan();
    const QList<MarkupListEntry> rows = env.session->markups().markupListEntries();
    // Markups come first in their stored order, then measurements in theirs; nothing is sorted by
    // date at this level.
    EXPECT_EQ(idsOf(rows), QStringList({"note", "box", "poly", "line"}));
    EXPECT_EQ(rows[0].lvLabel, "01.02 · Estrich");
    EXPECT_EQ(rows[2].lvLabel, "");
    EXPECT_EQ(rows[2].type, "Menge");

    // Blank parts are left out; the kept ones stay as they are.
    EXPECT_EQ(env.session->markups().lvLabelFor(QStringLiteral("lv-2")), "Putz ");
    EXPECT_EQ(env.session->markups().lvLabelFor(QString()), "");
    EXPECT_EQ(env.session->markups().lvLabelFor(std::nullopt), "");
}

TEST(MarkupListSession, ExportWritesTheCsvWhereTheHostSays)
{
    MarkupListEnv env;
    env.openPlan();
    // saveTo is still unset, so the first export below is the cancelled one.
    const QString dir = ZarnTestEnv::freshDir();
    const QList<MarkupListEntry> rows = env.session->markups().markupListEntries();

    // Cancelled: no file, no message.
    env.session->markups().exportMarkupList(rows);
    ASSERT_EQ(env.host.saves.size(), 1);
    EXPECT_EQ(env.host.saves[0].title, "Markup-Liste exportieren");
    EXPECT_EQ(env.host.saves[0].fileName, "ZARNOVA_Markups_A-101.csv");
    EXPECT_TRUE(env.host.snacks.isEmpty());
    EXPECT_TRUE(QDir(dir).isEmpty());

    env.host.saveTo = dir + QStringLiteral("/liste.csv");
    env.session->markups().exportMarkupList(rows);
    // The file is read straight after the call, without an event turn, so the export must have
    // finished writing by the time it returns.
    const QByteArray bytes = readBytes(*env.host.saveTo);
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. They are cut off before comparing because the text from toCsv is expected without
    // them.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), MarkupListLogic::toCsv(rows, QStringLiteral("A-101.PDF")));
    EXPECT_EQ(env.host.snacks, QStringList({"4 Markups wurden exportiert."}));

    // A place that cannot be written says so instead of failing unseen.
    env.host.snacks.clear();
    // The folder "fehlt" is never created, so opening the file for writing fails.
    env.host.saveTo = dir + QStringLiteral("/fehlt/liste.csv");
    env.session->markups().exportMarkupList(rows);
    ASSERT_EQ(env.host.snacks.size(), 1);
    EXPECT_TRUE(env.host.snacks[0].startsWith("Export fehlgeschlagen: ")) << env.host.snacks[0].toStdString();
    // Something has to follow the prefix: the message must also give a reason.
    EXPECT_GT(env.host.snacks[0].size(), QStringLiteral("Export fehlgeschlagen: ").size());
}

TEST(MarkupListSession, ARowsPointAndTheJumpToIt)
{
    MarkupListEnv env;
    env.openPlan();
    struct Case {
        const char* id;
        std::optional<QPointF> point;
    };
    // For the box, (100 + 200) / 2 = 150 and (100 + 140) / 2 = 120. For the polyline, (0 + 30 +
    // 30) / 3 = 20 and (0 + 0 + 90) / 3 = 30. For the line, (10 + 30) / 2 = 20 and (10 + 50) / 2 =
    // 30.
    const Case cases[] = {
        {"note", QPointF(50, 60)},  // no end: its start
        {"box", QPointF(150, 120)}, // the middle of start and end
        {"poly", QPointF(20, 30)},  // the mean of its points
        {"line", QPointF(20, 30)},  // the middle of its ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(env.session->markups().markupListCenter(env.entry(c.id)), c.point) << c.id;

    struct Jump {
        double zoomBefore;
        double zoomAfter;
    };
    // The jump raises a smaller zoom to 2 and leaves a larger one alone: 0.8 becomes 2.0, 3.5
    // stays 3.5.
    for (const Jump jump : {Jump{0.8, 2.0}, Jump{3.5, 3.5}}) {
        env.viewport.zoomValue = jump.zoomBefore;
        env.viewport.shown.clear();
        // A room and a markup are selected first, so the checks below show that choosing a
        // measurement row clears both.
        arrangeSelection(*env.session).selectedRoomId = QStringLiteral("room");
        arrangeSelection(*env.session).selectedMarkupId = QStringLiteral("note");
        env.session->markups().selectFromMarkupList(env.entry(QStringLiteral("poly")));
        EXPECT_EQ(env.session->selection().selectedMeasurementId, QStringLiteral("poly"));
        EXPECT_FALSE(env.session->selection().selectedMarkupId);
        EXPECT_FALSE(env.session->selection().selectedRoomId);
        // After the next frame.
        EXPECT_TRUE(env.viewport.shown.isEmpty());
        // The jump is deferred, so the event loop has to run before it can be recorded; the list
        // is checked to be non-empty before its first element is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !env.viewport.shown.isEmpty(); }, 2000));
        EXPECT_EQ(env.viewport.shown[0].point, QPointF(20, 30));
        EXPECT_DOUBLE_EQ(env.viewport.shown[0].zoom, jump.zoomAfter);
    }

    // A row whose record has gone changes the selection only.
    const MarkupListEntry box = env.entry(QStringLiteral("box"));
    // The row was copied beforehand because entry() could not find it once the markups are
    // cleared.
    env.session->document().activeMarkups()->clear();
    env.viewport.shown.clear();
    env.session->markups().selectFromMarkupList(box);
    EXPECT_EQ(env.session->selection().selectedMarkupId, QStringLiteral("box"));
    EXPECT_FALSE(env.session->selection().selectedMeasurementId);
    // Without a record there is no centre, and so no point to jump to.
    EXPECT_FALSE(env.session->markups().markupListCenter(box));
    QCoreApplication::processEvents(); // a jump would come on the next turn
    EXPECT_TRUE(env.viewport.shown.isEmpty());
}
