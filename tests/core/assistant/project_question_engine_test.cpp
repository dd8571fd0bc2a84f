/*
 * Checks how a German question is turned into a ranked list of items, a headline and sometimes a
 * note. Items are built in memory and the time is passed in, so no database or clock is involved.
 * The tests follow the steps of an answer: headline wording and counts, ranking, filters by
 * period, place and firm, and finally the fallback to single words and the cut of long lists.
 * Expected results depend on the fixed date askNow, which decides what is overdue and which days
 * belong to this week.
 */
#include "core/assistant/project_question_engine.h"

#include <gtest/gtest.h>

namespace {

// Wednesday 17 June 2026, afternoon.
const ZarnDateTime askNow = ZarnDateTime::local(2026, 6, 17, 15, 0);

// Uses the id as number too, and the one date as both start and end, so an item covers a single
// day or has no date at all. Tests that need a real span set the dates afterwards.
AskItem askItem(AskKind kind, const QString& id, const QString& title, bool open = true,
                std::optional<QDate> end = std::nullopt)
{
    AskItem item;
    item.kind = kind;
    item.id = id;
    item.number = id;
    item.title = title;
    item.open = open;
    item.start = end;
    item.end = end;
    return item;
}

QStringList idsOf(const ProjectAnswer& answer)
{
    QStringList ids;
    for (const AskItem& item : answer.items)
        ids << item.id;
    return ids;
}

} // namespace

TEST(ProjectQuestionEngineTest, HeadlinesCountTheHitsByKindWithStatusAndContext)
{
    // Before askNow, so an open item with this date is overdue. With the offsets below that makes
    // three: A-0001 on 1 June, A-0002 on 3 June and M-0003 on 4 June.
    const QDate past(2026, 6, 1);
    AskItem defectC = askItem(AskKind::defect, "M-0001", "Riss", true, QDate(2026, 7, 1));
    // Lower case on purpose: the question about "Haus C" must still find it.
    defectC.house = "c";
    AskItem defectA = askItem(AskKind::defect, "M-0003", "Fliesen", true, past.addDays(3));
    defectA.house = "A";
    const QList<AskItem> items = {
        askItem(AskKind::task, "A-0002", "Fugen", true, past.addDays(2)),
        defectA,
        askItem(AskKind::task, "A-0001", "Putz", true, past),
        defectC,
        askItem(AskKind::task, "A-0004", "Dämmung", true, QDate(2026, 6, 30)),
        askItem(AskKind::rfi, "RFI-0001", "Fenster", false, past),
    };
    // Two lines show the counting best. "offen" finds three tasks and two defects, of which the
    // three with past dates are overdue. "Fenster Putz" matches no item with both words, so it
    // counts the hits of either; just the task is overdue, as the query about the window is done.
    // "Mängel diese Woche" stays empty because the defects are due on 4 June and 1 July, outside
    // the week.
    const struct {
        const char* question;
        const char* headline;
    } cases[] = {
        {"   ", "Fragen Sie zum Beispiel: „Offene Mängel Haus C“ oder „Was ist diese Woche fällig?“"},
        {"Überfällige Aufgaben und Mängel", "3 überfällige Einträge: 2 Aufgaben, 1 Mangel."},
        {"Offene Mängel Haus C", "1 offener Mangel in Haus C."},
        {"Offene Mängel", "2 offene Mängel – davon 1 überfällig."},
        {"offene Aufgaben", "3 offene Aufgaben – davon 2 überfällig."},
        {"Erledigte Rückfragen", "1 erledigte Rückfrage."},
        {"Dämmung", "1 Aufgabe zu „Dämmung“."},
        {"offen", "5 offene Einträge: 3 Aufgaben, 2 Mängel – davon 3 überfällig."},
        {"Pläne Haus C EG", "Dazu habe ich in den Projektdaten nichts gefunden in Haus C im EG."},
        {"Mängel diese Woche", "Dazu habe ich in den Projektdaten nichts gefunden diese Woche."},
        {"Fenster Putz", "2 Treffer zu „Fenster“, „Putz“: 1 Aufgabe, 1 Rückfrage – davon 1 überfällig."},
    };
    for (const auto& c : cases) {
        const ProjectAnswer answer = ProjectQuestionEngine::ask(QString::fromUtf8(c.question), items, askNow);
        EXPECT_EQ(answer.headline, QString::fromUtf8(c.headline)) << c.question;
    }
    // The blank question lists nothing.
    EXPECT_TRUE(ProjectQuestionEngine::ask(QString(), items, askNow).items.isEmpty());
}

TEST(ProjectQuestionEngineTest, RanksOverdueThenOpenByDateThenKindAndNumber)
{
    // A week before askNow, which makes open items of this day overdue; twenty days later is 30
    // June and still ahead.
    const QDate day(2026, 6, 10);
    // Listed out of order and with the same title, so the expected order can come from the ranking
    // alone.
    const QList<AskItem> items = {
        askItem(AskKind::schedule, "V-1", "Estrich", false, day),
        askItem(AskKind::task, "A-2", "Estrich", true, day.addDays(20)),
        askItem(AskKind::task, "A-1", "Estrich", true, std::nullopt),
        askItem(AskKind::schedule, "V-0", "Estrich", true, day),
        askItem(AskKind::defect, "M-9", "Estrich", true, day),
        askItem(AskKind::defect, "M-1", "Estrich", true, day),
        askItem(AskKind::lv, "01.02", "Estrich", false, std::nullopt),
        askItem(AskKind::help, "hilfe", "Estrich", false, std::nullopt),
    };
    const ProjectAnswer answer = ProjectQuestionEngine::ask(QStringLiteral("Estrich"), items, askNow);
    // Help articles only when asked for; overdue (same day: kind, then number), open by date,
    // undated last, then the items that are not open.
    EXPECT_EQ(idsOf(answer), QStringList({"M-1", "M-9", "V-0", "A-2", "A-1", "V-1", "01.02"}));
    // Seven of the eight items, as the help article is left out of the count as well. Overdue are
    // M-1, M-9 and V-0.
    EXPECT_EQ(answer.headline, QStringLiteral("7 Treffer zu „Estrich“: 2 Mängel, 2 Vorgänge, 2 Aufgaben, "
                                              "1 LV-Position – davon 3 überfällig."));
}

TEST(ProjectQuestionEngineTest, FiltersByRangeHouseLevelAndCompanyWords)
{
    // Replaces the equal dates set by askItem(), so that a span or a missing end can be tested.
    const auto dated = [](const QString& id, std::optional<QDate> start, std::optional<QDate> end) {
        AskItem item = askItem(AskKind::schedule, id, "Vorgang " + id, true);
        item.start = start;
        item.end = end;
        return item;
    };
    // This week runs from 15 to 21 June.
    const QList<AskItem> ranged = {
        dated("before", QDate(2026, 6, 1), QDate(2026, 6, 14)), dated("overlap", QDate(2026, 6, 1), QDate(2026, 6, 15)),
        dated("inside", QDate(2026, 6, 18), std::nullopt),      dated("after", QDate(2026, 6, 22), QDate(2026, 6, 30)),
        dated("undated", std::nullopt, std::nullopt),           dated("spanning", QDate(2026, 5, 1), QDate(2026, 8, 1)),
    };
    // A span counts if it touches the week, borders included: the end on 15 June is in, the end on
    // 14 June is out, and so is the start on 22 June. A start without an end counts by its own
    // day, and an undated item does not answer a question about a period.
    EXPECT_EQ(idsOf(ProjectQuestionEngine::ask(QStringLiteral("Termine diese Woche"), ranged, askNow)),
              QStringList({"overlap", "inside", "spanning"}));

    AskItem planC = askItem(AskKind::plan, "P1", "Treppe", false);
    planC.house = "C";
    // Written out in full, while the question below says "EG"; both must be understood as the same
    // floor.
    planC.level = "Erdgeschoss";
    AskItem planBare = askItem(AskKind::plan, "P2", "Treppe", false);
    AskItem taskBare = askItem(AskKind::task, "A1", "Treppe prüfen", true);
    AskItem taskB = askItem(AskKind::task, "A2", "Treppe ändern", true);
    taskB.house = "B";
    const QList<AskItem> placed = {planC, planBare, taskBare, taskB};
    EXPECT_EQ(idsOf(ProjectQuestionEngine::ask(QStringLiteral("Treppe Haus C"), placed, askNow)),
              QStringList({"A1", "P1"}))
        << "a plan without a house is out, a task without one stays";
    // The same rule for the floor: both tasks have none and stay, the plan without one is out.
    // Open tasks come before the plan.
    EXPECT_EQ(idsOf(ProjectQuestionEngine::ask(QStringLiteral("Treppe EG"), placed, askNow)),
              QStringList({"A1", "A2", "P1"}));

    // "Bauer" is found with a firm of one item, so it must be in the firm, trade, person or title
    // of every hit; the word in another item's notes does not count.
    AskItem byBauer = askItem(AskKind::defect, "M1", "Fliesen lose", true);
    byBauer.company = "Bauer Fliesen GmbH";
    AskItem mentionsBauer = askItem(AskKind::defect, "M2", "Fliesen", true);
    // The name stands only in the detail text, which is the case that must not count as a hit.
    mentionsBauer.detail = "Rückruf bei Bauer";
    AskItem participant = askItem(AskKind::company, "F1", "Bauer Fliesen GmbH", false);
    participant.company = participant.title;
    const ProjectAnswer bauer =
        ProjectQuestionEngine::ask(QStringLiteral("bauer"), {byBauer, mentionsBauer, participant}, askNow);
    EXPECT_EQ(idsOf(bauer), QStringList({"M1", "F1"}));
    // A firm is introduced with "bei" instead of "zu", and its name is capitalised although the
    // question was not.
    EXPECT_EQ(bauer.headline, QStringLiteral("2 Treffer bei „Bauer“: 1 Mangel, 1 Firma."));
}

TEST(ProjectQuestionEngineTest, WordsNeverTogetherFallBackToSingleWordsAndLongAnswersAreCut)
{
    // Each word has a hit of its own but no item has both, which is what triggers the fallback.
    const QList<AskItem> items = {askItem(AskKind::task, "A1", "Estrich"), askItem(AskKind::task, "A2", "Fenster")};
    const ProjectAnswer apart = ProjectQuestionEngine::ask(QStringLiteral("Estrich Fenster"), items, askNow);
    EXPECT_EQ(idsOf(apart), QStringList({"A1", "A2"}));
    EXPECT_EQ(apart.note, QStringLiteral("Nicht alle Suchwörter kommen zusammen vor – Treffer mit einzelnen Wörtern."));
    // With a single word there is nothing to fall back to: the answer stays empty and carries no
    // note.
    const ProjectAnswer none = ProjectQuestionEngine::ask(QStringLiteral("Dach"), items, askNow);
    EXPECT_TRUE(none.items.isEmpty());
    EXPECT_EQ(none.headline, QStringLiteral("Dazu habe ich in den Projektdaten nichts gefunden zu „Dach“."));
    EXPECT_TRUE(none.note.isEmpty());

    QList<AskItem> many;
    // Padded to four digits, M-0000 to M-0074, so that order by text and order by number agree.
    for (int i = 0; i < 75; ++i)
        many << askItem(AskKind::defect, QStringLiteral("M-%1").arg(i, 4, 10, QLatin1Char('0')), "Riss", true);
    const ProjectAnswer cut = ProjectQuestionEngine::ask(QStringLiteral("Riss"), many, askNow);
    // Only the list is cut to 60 entries; note and headline still give the full 75, so the reader
    // learns that there is more.
    EXPECT_EQ(cut.items.size(), 60);
    EXPECT_EQ(cut.items.first().id, QStringLiteral("M-0000"));
    EXPECT_EQ(cut.note, QStringLiteral("Die ersten 60 von 75."));
    EXPECT_EQ(cut.headline, QStringLiteral("75 Mängel zu „Riss“."));
}
