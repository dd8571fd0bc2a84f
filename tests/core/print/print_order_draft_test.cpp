/*
 * Checks how a print order comes together. PrintOrderCandidates picks from the plans and documents
 * those of one project that can be ordered, each with one revision. PrintOrderDraft holds the
 * ticks and the settings on top of them and turns both into items and then into a new order. The
 * tests share one sample, built so that its entries try out the rules of the selection.
 */
#include "core/print/print_order_draft.h"

#include "support/plan_revision_fixture.h"
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The number is the id in capitals, which is why plan a1 shows up as "A1 · Grundriss a1".
ProjectPlan plan(const QString& projectId, const QString& id, QList<PlanRevision> revisions)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = id;
    p.number = id.toUpper();
    p.title = QStringLiteral("Grundriss ") + id;
    p.revisions = std::move(revisions);
    return p;
}

// Versions run upwards from 1, so the last revision is the newest; with 0 the document has none.
// For d1 with two versions the revision ids are d1-v1 and d1-v2.
ManagedDocument document(const QString& projectId, const QString& id, qint64 versions, bool trashed = false)
{
    ManagedDocument d;
    d.id = id;
    d.projectId = projectId;
    d.title = QStringLiteral("Dokument ") + id;
    for (qint64 v = 1; v <= versions; ++v) {
        DocumentRevision r;
        r.id = id + QStringLiteral("-v") + QString::number(v);
        r.version = v;
        r.fileName = id + QStringLiteral(".pdf");
        r.localPath = QStringLiteral("/daten/") + id + QStringLiteral(".pdf");
        d.revisions.append(r);
    }
    if (trashed)
        d.deletedAt = QStringLiteral("2025-03-01T10:00:00.000");
    return d;
}

PrintOrderCandidates sample()
{
    // a1 has its current revision B in the middle, so taking the first or the last would be
    // noticed. a2 has none marked current, and its last one has no file. "leer" has no revisions
    // and "fremd" belongs to p2, so both must drop out.
    const QList<ProjectPlan> plans{
        plan(QStringLiteral("p1"), QStringLiteral("a1"),
             {planRevisionOf(QStringLiteral("a1-a"), QStringLiteral("A"), false, QStringLiteral("a.pdf"),
                             QStringLiteral("/a.pdf")),
              planRevisionOf(QStringLiteral("a1-b"), QStringLiteral("B"), true, QStringLiteral("b.pdf"),
                             QStringLiteral("/b.pdf")),
              planRevisionOf(QStringLiteral("a1-c"), QStringLiteral("C"), false, QStringLiteral("c.pdf"),
                             QStringLiteral("/c.pdf"))}),
        plan(QStringLiteral("p1"), QStringLiteral("a2"),
             {planRevisionOf(QStringLiteral("a2-a"), QStringLiteral("A"), false, QStringLiteral("a.pdf"), std::nullopt),
              planRevisionOf(QStringLiteral("a2-b"), QStringLiteral("B"), false, QString(), std::nullopt)}),
        plan(QStringLiteral("p1"), QStringLiteral("leer"), {}),
        plan(QStringLiteral("p2"), QStringLiteral("fremd"),
             {planRevisionOf(QStringLiteral("f-a"), QStringLiteral("A"), true, QStringLiteral("f.pdf"), std::nullopt)}),
    };
    // Only d1 may remain: the others are in the trash, without a revision or in another project.
    const QList<ManagedDocument> documents{
        document(QStringLiteral("p1"), QStringLiteral("d1"), 2),
        document(QStringLiteral("p1"), QStringLiteral("papierkorb"), 1, true),
        document(QStringLiteral("p1"), QStringLiteral("ohne"), 0),
        document(QStringLiteral("p2"), QStringLiteral("fremd"), 1),
    };
    return PrintOrderCandidates::of(QStringLiteral("p1"), plans, documents);
}

TEST(PrintOrderCandidates, OfferTheProjectsPlansWithTheirPrintedRevisionAndItsLiveDocuments)
{
    const PrintOrderCandidates candidates = sample();
    ASSERT_EQ(candidates.plans.size(), 2);
    EXPECT_EQ(candidates.plans[0].key(), QStringLiteral("plan:a1"));
    // B is marked current, so it wins over the later C.
    EXPECT_EQ(candidates.plans[0].revision.id, QStringLiteral("a1-b"));
    EXPECT_EQ(candidates.plans[0].title(), QStringLiteral("A1 · Grundriss a1"));
    EXPECT_EQ(candidates.plans[0].subtitle(), QStringLiteral("Revision B · b.pdf"));
    // No current revision: the last one, here without a file name.
    EXPECT_EQ(candidates.plans[1].revision.id, QStringLiteral("a2-b"));
    EXPECT_EQ(candidates.plans[1].subtitle(), QStringLiteral("Revision B · Keine Datei hinterlegt"));
    ASSERT_EQ(candidates.documents.size(), 1);
    EXPECT_EQ(candidates.documents[0].key(), QStringLiteral("document:d1"));
    EXPECT_EQ(candidates.documents[0].subtitle(), QStringLiteral("V2 · d1.pdf"));

    EXPECT_TRUE(PrintOrderCandidates::of(QStringLiteral("p3"), {}, {}).isEmpty());
}

TEST(PrintOrderDraft, CountsTheTicksAndBuildsPlansBeforeDocumentsWhateverTheTickOrder)
{
    PrintOrderDraft draft;
    draft.candidates = sample();
    EXPECT_EQ(draft.counterText(), QStringLiteral("PLÄNE UND DOKUMENTE · 0 AUSGEWÄHLT"));
    EXPECT_FALSE(draft.canConfirm());
    draft.setTicked(QStringLiteral("plan:fremd"), true); // no candidate
    // The key belongs to a plan of p2; a tick without a candidate must not make the order ready to
    // confirm.
    EXPECT_FALSE(draft.canConfirm());
    draft.setTicked(QStringLiteral("document:d1"), true);
    draft.setTicked(QStringLiteral("plan:a2"), true);
    draft.setTicked(QStringLiteral("plan:a1"), true);
    draft.setTicked(QStringLiteral("plan:a1"), false);
    // Document d1 and plan a2 remain, as a1 was ticked and taken back.
    EXPECT_EQ(draft.counterText(), QStringLiteral("PLÄNE UND DOKUMENTE · 2 AUSGEWÄHLT"));
    EXPECT_TRUE(draft.canConfirm());
    draft.copies = 3;
    draft.paperFormat = QStringLiteral("A1");
    draft.folded = true;
    draft.includeMarkups = false;

    const QList<PrintOrderItem> items = draft.items();
    ASSERT_EQ(items.size(), 2);
    // The first group is a number that has to rise from item to item, even when both are built in
    // one call; the second is the position in the list.
    const QRegularExpression id(QStringLiteral("^printitem-(\\d+)-(\\d)$"));
    const QRegularExpressionMatch first = id.match(items[0].id);
    const QRegularExpressionMatch second = id.match(items[1].id);
    ASSERT_TRUE(first.hasMatch() && second.hasMatch()) << items[0].id.toStdString();
    EXPECT_EQ(first.captured(2), QStringLiteral("0"));
    EXPECT_EQ(second.captured(2), QStringLiteral("1"));
    EXPECT_LT(first.captured(1).toLongLong(), second.captured(1).toLongLong());

    EXPECT_EQ(items[0].sourceType, QStringLiteral("plan"));
    EXPECT_EQ(items[0].sourceId, QStringLiteral("a2"));
    EXPECT_EQ(items[0].revisionId, QStringLiteral("a2-b"));
    EXPECT_EQ(items[0].title, QStringLiteral("A2 · Grundriss a2"));
    EXPECT_EQ(items[0].revisionLabel, QStringLiteral("Revision B"));
    // a2-b has neither file name nor path; it can still be ordered, and both fields come out
    // empty.
    EXPECT_EQ(items[0].fileName, QString());
    EXPECT_EQ(items[0].localPath, QString());
    EXPECT_EQ(items[1].sourceType, QStringLiteral("document"));
    EXPECT_EQ(items[1].sourceId, QStringLiteral("d1"));
    EXPECT_EQ(items[1].revisionId, QStringLiteral("d1-v2"));
    EXPECT_EQ(items[1].revisionLabel, QStringLiteral("V2"));
    EXPECT_EQ(items[1].localPath, QStringLiteral("/daten/d1.pdf"));
    // One set of settings applies to both items. Colour, scale and cutting were not touched in the
    // draft, so those three checks pin its defaults.
    for (const PrintOrderItem& item : items) {
        EXPECT_EQ(item.copies, 3);
        EXPECT_EQ(item.paperFormat, QStringLiteral("A1"));
        EXPECT_EQ(item.colorMode, QStringLiteral("Farbe"));
        EXPECT_EQ(item.scaleMode, QStringLiteral("Originalgröße"));
        EXPECT_TRUE(item.folded);
        EXPECT_FALSE(item.cutToSize);
        EXPECT_FALSE(item.includeMarkups);
        EXPECT_TRUE(item.orderId.isEmpty() && item.notes.isEmpty());
    }
}

TEST(PrintOrderDraft, ReadsTheWishDateAsIsoOnlyAndTrimsTheTexts)
{
    // Only a date in ISO form is read; blanks around it and a time behind it are dropped.
    // "07.03.2025" gives no date rather than a guess.
    const struct {
        const char* typed;
        const char* day; // empty: no date
    } cases[] = {{"2025-03-07", "2025-03-07"},
                 {"  2025-03-07T14:30:00  ", "2025-03-07"},
                 {"07.03.2025", ""},
                 {"morgen", ""},
                 {"", ""}};
    for (const auto& c : cases) {
        const std::optional<ZarnDateTime> read = PrintOrderDraft::readRequestedDate(QString::fromLatin1(c.typed));
        if (*c.day == 0)
            EXPECT_FALSE(read) << c.typed;
        else
            EXPECT_EQ(read ? read->date().toString(Qt::ISODate) : QString(), QString::fromLatin1(c.day)) << c.typed;
    }

    PrintOrderDraft draft;
    draft.candidates = sample();
    // Ticks plans a1 and a2 and document d1, which gives the three items counted at the end.
    draft.tickAll();
    // The free texts have blanks or line breaks around them, so one passed on untrimmed fails
    // below.
    draft.provider = QStringLiteral("  Plotservice  ");
    draft.contact = QStringLiteral(" info@plot.li ");
    draft.deliveryAddress = QStringLiteral(" Städtle 1 ");
    draft.notes = QStringLiteral("\n Bitte heften\n");
    draft.requestedDate = QStringLiteral(" 2025-03-07 ");
    draft.deliveryType = QStringLiteral("site");
    const PrintOrderRepository::NewOrder order = draft.newOrder(QStringLiteral("p1"), QStringLiteral("Anna"));
    EXPECT_EQ(order.projectId, QStringLiteral("p1"));
    EXPECT_EQ(order.provider, QStringLiteral("Plotservice"));
    EXPECT_EQ(order.contact, QStringLiteral("info@plot.li"));
    EXPECT_EQ(order.deliveryAddress, QStringLiteral("Städtle 1"));
    EXPECT_EQ(order.notes, QStringLiteral("Bitte heften"));
    EXPECT_EQ(order.deliveryType, QStringLiteral("site"));
    EXPECT_EQ(order.createdBy, QStringLiteral("Anna"));
    // The date is dereferenced next, so a missing one has to stop the test here.
    ASSERT_TRUE(order.requestedDate);
    EXPECT_EQ(order.requestedDate->date(), QDate(2025, 3, 7));
    EXPECT_EQ(order.items.size(), 3);
}

} // namespace
