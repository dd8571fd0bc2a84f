/*
 * Feeds a list to OverlayShownRecords, edits it, feeds it again and checks which areas are
 * reported for repainting, which records are kept and when a full repaint is advised. The first
 * follow() sets what counts as painted, and the next one is compared with it, so the order of the
 * calls matters. Helpers build evenly spaced rectangles and turn reported areas back into record
 * ids. The second test uses shared measurement pointers, where an edit in place shows only against
 * a kept copy.
 */
#include "planviewer/page/overlay_shown_records.h"

#include "planviewer/markups/markup_overlay_painter.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Record i starts at x = i * 50 and is 30 wide: r5 runs from 250 to 280 and r6 starts at 300. No
// two share an extent, so touched() can tell a record by its area alone.
std::vector<PlanMarkup> rectangles(int count)
{
    std::vector<PlanMarkup> out;
    for (int i = 0; i < count; ++i) {
        PlanMarkup m(QStringLiteral("r%1").arg(i), QStringLiteral("plan.pdf"), PlanMarkupKind::rectangle,
                     ZarnDateTime::local(2026, 1, 1), QPointF(i * 50, 10), 1);
        m.end = QPointF(i * 50 + 30, 40);
        out.push_back(m);
    }
    return out;
}

// The records whose areas a change names: each area is the extent of one of them, before or after.
QSet<QString> touched(const QList<OverlayExtent>& areas, const std::vector<PlanMarkup>& before,
                      const std::vector<PlanMarkup>& after)
{
    QSet<QString> out;
    for (const OverlayExtent& area : areas) {
        bool found = false;
        // A removed record exists only in the first list and an added one only in the second, so
        // both are searched. A record found in both still gives one id, as the result is a set.
        for (const std::vector<PlanMarkup>* list : {&before, &after})
            for (const PlanMarkup& m : *list)
                if (MarkupOverlayPainter::extent(m).document == area.document) {
                    out.insert(m.id);
                    found = true;
                }
        EXPECT_TRUE(found);
    }
    return out;
}

} // namespace

TEST(OverlayShownRecordsTest, ChangesNameOnlyTheRecordsAnEditTouched)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<PlanMarkup>&)> edit;
        QString selectedAfter;
        QString excludedAfter;
        QSet<QString> touched;
    };
    // The target index counts after the erase: of 40 records 39 remain, so 39 means the end. The
    // record is copied first because erasing shifts the later ones over its place.
    const auto move = [](std::vector<PlanMarkup>& list, int from, int to) {
        const PlanMarkup m = list[size_t(from)];
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, m);
    };
    const QList<Case> cases = {
        {"nothing", [](auto&) {}, {}, {}, {}},
        {"moved", [](auto& l) { l[5].start += QPointF(7, 0); }, {}, {}, {"r5"}},
        {"recoloured", [](auto& l) { l[3].colorValue = 0xFF00FF00; }, {}, {}, {"r3"}},
        {"author stamped on save", [](auto& l) { l[3].author = QStringLiteral("Benutzer"); }, {}, {}, {}},
        {"removed", [](auto& l) { l.erase(l.begin() + 9); }, {}, {}, {"r9"}},
        {"added", [](auto& l) { l.push_back(rectangles(41).back()); }, {}, {}, {"r40"}},
        {"selected", [](auto&) {}, "r2", {}, {"r2"}},
        {"drawn live", [](auto&) {}, {}, "r4", {"r4"}},
        // To the front or the back: only that record changes its place among the others.
        {"to the front", [&](auto& l) { move(l, 6, 39); }, {}, {}, {"r6"}},
        {"to the back", [&](auto& l) { move(l, 30, 0); }, {}, {}, {"r30"}},
    };
    for (const Case& c : cases) {
        const std::vector<PlanMarkup> before = rectangles(40);
        OverlayShownRecords<PlanMarkup> shown;
        shown.follow(before, {}, {});
        std::vector<PlanMarkup> after = before;
        c.edit(after);
        const auto changes = shown.follow(after, c.selectedAfter, c.excludedAfter);
        EXPECT_FALSE(changes.most) << c.name;
        EXPECT_EQ(touched(changes.areas, before, after), c.touched) << c.name;
        // The records shown are the list's, in its order, but the one drawn live.
        std::vector<QString> ids, expected;
        for (int i = 0; i < int(shown.size()); ++i)
            ids.push_back(shown.at(i).id);
        for (const PlanMarkup& m : after)
            if (m.id != c.excludedAfter)
                expected.push_back(m.id);
        EXPECT_EQ(ids, expected) << c.name;
    }
}

TEST(OverlayShownRecordsTest, KeptRecordsAreCopiesAndMostChangedIsTold)
{
    // A measurement edited in place still differs from what was painted.
    auto length = std::make_shared<LengthMeasurement>();
    length->id = QStringLiteral("m1");
    length->end = QPointF(100, 0);
    // The null entry must not be shown: two entries give one record.
    const std::vector<PlanMeasurementPtr> list = {length, nullptr};
    OverlayShownRecords<PlanMeasurementPtr> shown;
    shown.follow(list, {}, {});
    ASSERT_EQ(shown.size(), 1);
    length->quantityName = QStringLiteral("Sockelleiste");
    // One record gives two areas, its extent before the edit and its extent after.
    EXPECT_EQ(shown.follow(list, {}, {}).areas.size(), 2);
    EXPECT_EQ(shown.at(0)->quantityName, QStringLiteral("Sockelleiste"));
    EXPECT_NE(shown.at(0), length);

    // Past a quarter of the records the caller is told to repaint everything.
    std::vector<PlanMarkup> many = rectangles(40);
    OverlayShownRecords<PlanMarkup> markups;
    markups.follow(many, {}, {});
    // A quarter of 40 is 10, so 11 changed records are the fewest that exceed it.
    for (int i = 0; i < 11; ++i)
        many[size_t(i)].lineWidth = 5;
    EXPECT_TRUE(markups.follow(many, {}, {}).most);
}
