/*
 * Checks how a project's progress through eight steps, from calculation to closing, is derived
 * from a small map of named numbers. The facts feed two independent results: steps, from which
 * currentStep picks the first one not done, and closingBlockers, the list of points still open.
 * The blockers then go into the closing texts: the refusal, the demand for a reason and the note
 * that is kept. No step or blocker is stored here; each is worked out anew from the facts.
 */
#include "core/ava/controlling_lifecycle.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// Sets the pairs one by one, so the facts keep the sequence of the list. Keys left out stay unset
// and read as 0.
ControllingLifecycleFacts factsOf(std::initializer_list<std::pair<const char*, double>> values)
{
    ControllingLifecycleFacts facts;
    for (const auto& [key, value] : values)
        facts.set(QString::fromUtf8(key), value);
    return facts;
}

QStringList subtitles(const QList<ControllingLifecycleStep>& steps)
{
    QStringList texts;
    for (const ControllingLifecycleStep& step : steps)
        texts << step.subtitle;
    return texts;
}

QList<bool> doneFlags(const QList<ControllingLifecycleStep>& steps)
{
    QList<bool> flags;
    for (const ControllingLifecycleStep& step : steps)
        flags << step.done;
    return flags;
}

TEST(ControllingLifecycleTest, TheStepsOfAnEmptyMapAreAllOpenAndTheFirstIsCurrent)
{
    const QList<ControllingLifecycleStep> steps = ControllingLifecycle::steps({});
    // Stops here on a wrong count, as the comparisons below assume eight steps.
    ASSERT_EQ(steps.size(), 8);
    QStringList titles, tabs;
    for (const ControllingLifecycleStep& step : steps) {
        titles << step.title;
        tabs << step.tab;
        // The title was appended just before, so the list size is the one-based position of this
        // step.
        EXPECT_EQ(step.number, titles.size());
    }
    EXPECT_EQ(titles, QStringList({"Kalkulation", "Budget", "Ausschreibung", "Vergabe", "Aufträge", "Ausführung",
                                   "Schlussrechnung", "Abschluss"}));
    // Several steps lead to the same tab, so a tab name does not identify a step.
    EXPECT_EQ(tabs, QStringList({"Kosten", "Budget & Reserve", "Vergaben (AVA)", "Vergaben (AVA)", "Vergaben (AVA)",
                                 "Rechnungen", "Rechnungen", "Abschluss"}));
    EXPECT_EQ(subtitles(steps), QStringList(8, QStringLiteral("offen")));
    // Round brackets choose the constructor with a count and a value, giving eight times false.
    EXPECT_EQ(doneFlags(steps), QList<bool>(8, false));
    // currentStep returns a zero-based index, unlike the step number, which starts at 1.
    EXPECT_EQ(ControllingLifecycle::currentStep(steps), 0);
}

TEST(ControllingLifecycleTest, SubtitlesAndDoneFlagsFollowTheFacts)
{
    struct Case {
        const char* name;
        ControllingLifecycleFacts facts;
        QStringList subtitles;
        QList<bool> done;
        // Empty when all steps are done; index 0 would mean that the first step is current.
        std::optional<qsizetype> current;
    };
    const QStringList open(8, QStringLiteral("offen"));
    // A budget alone is only recorded; it takes a revision to finish the step, and the last case
    // shows that a revision is enough without a budget value. Execution needs invoices and no open
    // change orders: 5 invoices with 2 open changes is not done, 7 with none is. Final invoices
    // must reach the number of contracts, so 3 of 4 is open and 2 of 2 is done.
    const Case cases[] = {
        {"budget recorded, not approved",
         factsOf({{"calculation", 1200.5}, {"budget", 1000}}),
         {"festgeschrieben", "erfasst, nicht freigegeben", "offen", "offen", "offen", "offen", "offen", "offen"},
         {true, false, false, false, false, false, false, false},
         1},
        {"revisions, tenders, awards, contracts; one contract without final invoice",
         factsOf({{"calculation", 1},
                  {"budget", 1},
                  {"budget_revisions", 2},
                  {"tenders", 3},
                  {"awards", 3},
                  {"contracts", 4},
                  {"invoices", 5},
                  {"changes_open", 2},
                  {"final_invoices", 3}}),
         {"festgeschrieben", "2 Revision(en)", "3 LV", "3 vergeben", "4 Aufträge", "5 Rechnungen · 2 NT offen",
          "3 von 4", "offen"},
         {true, true, true, true, true, false, false, false},
         5},
        {"invoices without open change orders; every contract final",
         factsOf({{"contracts", 2}, {"invoices", 7}, {"final_invoices", 2}}),
         {"offen", "offen", "offen", "offen", "2 Aufträge", "7 Rechnungen · 0 NT offen", "2 von 2", "offen"},
         {false, false, false, false, true, true, true, false},
         0},
        {"a later step done while the earlier are open",
         factsOf({{"closed", 1}}),
         {"offen", "offen", "offen", "offen", "offen", "offen", "offen", "abgeschlossen"},
         {false, false, false, false, false, false, false, true},
         0},
        {"all done",
         factsOf({{"calculation", 1},
                  {"budget_revisions", 1},
                  {"tenders", 1},
                  {"awards", 1},
                  {"contracts", 1},
                  {"invoices", 1},
                  {"final_invoices", 1},
                  {"closed", 2}}),
         {"festgeschrieben", "1 Revision(en)", "1 LV", "1 vergeben", "1 Aufträge", "1 Rechnungen · 0 NT offen",
          "1 von 1", "abgeschlossen"},
         QList<bool>(8, true),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ControllingLifecycleStep> steps = ControllingLifecycle::steps(c.facts);
        EXPECT_EQ(subtitles(steps), c.subtitles);
        EXPECT_EQ(doneFlags(steps), c.done);
        // The current step is the first one not done, even if later ones are. In the third case
        // steps five to seven are done, yet the result is 0 because the calculation is missing.
        EXPECT_EQ(ControllingLifecycle::currentStep(steps), c.current);
    }
}

TEST(ControllingLifecycleTest, BlockersInTheirOrder)
{
    struct Case {
        const char* name;
        ControllingLifecycleFacts facts;
        QStringList blockers;
    };
    // Without contracts the first line says so and takes the place of the one on missing final
    // invoices; with 4 contracts and 3 final invoices it counts the difference, 1. A count of zero
    // leaves its line out. Numbers are written without grouping, as 1500 shows.
    const Case cases[] = {
        {"empty map: no contracts only", {}, {"Noch keine Aufträge vergeben – es gibt nichts abzuschließen"}},
        {"no contracts, no final invoice line, the others follow",
         factsOf({{"changes_open", 1}, {"invoices_open", 3}, {"notices_draft", 2}}),
         {"Noch keine Aufträge vergeben – es gibt nichts abzuschließen", "1 Nachtrag/Nachträge nicht entschieden",
          "3 Rechnung(en) nicht vollständig bezahlt", "2 Mitteilung(en) noch nicht als versendet markiert"}},
        {"every point open",
         factsOf({{"contracts", 4},
                  {"final_invoices", 3},
                  {"changes_open", 2},
                  {"dayworks_open", 1},
                  {"invoices_open", 1500},
                  {"transfers_open", 1},
                  {"notices_draft", 1}}),
         {"1 Auftrag/Aufträge ohne Schlussrechnung", "2 Nachtrag/Nachträge nicht entschieden",
          "1 Regieleistung(en) nicht entschieden", "1500 Rechnung(en) nicht vollständig bezahlt",
          "1 Budgetverschiebung(en) nicht entschieden", "1 Mitteilung(en) noch nicht als versendet markiert"}},
        {"nothing open", factsOf({{"contracts", 2}, {"final_invoices", 2}, {"invoices", 4}}), {}},
    };
    // Whole lists are compared, so a change in the sequence of the blockers fails as well as a
    // change in wording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControllingLifecycle::closingBlockers(c.facts), c.blockers);
    }
}

TEST(ControllingLifecycleTest, ClosingTexts)
{
    const QStringList blockers{"1 Auftrag/Aufträge ohne Schlussrechnung", "3 Rechnung(en) nicht vollständig bezahlt"};
    // The refusal puts each blocker on a line of its own with a bullet, while the note below joins
    // them with semicolons in one sentence.
    EXPECT_EQ(ControllingLifecycle::closingRefusal(blockers),
              "Abschluss noch nicht möglich:\n• 1 Auftrag/Aufträge ohne Schlussrechnung\n"
              "• 3 Rechnung(en) nicht vollständig bezahlt");
    EXPECT_EQ(ControllingLifecycle::closingNote("Anna Berg", blockers, "  Gewährleistung läuft  "),
              "Abgeschlossen von Anna Berg trotz offener Punkte: 1 Auftrag/Aufträge ohne Schlussrechnung; "
              "3 Rechnung(en) nicht vollständig bezahlt\nGewährleistung läuft");
    // A reason of blanks and line breaks counts as none, and without blockers the part about open
    // points is dropped, which leaves just the name.
    EXPECT_EQ(ControllingLifecycle::closingNote("Anna Berg", {}, " \n "), "Abgeschlossen von Anna Berg");
    const QString reason = "Bitte begründen, warum trotz offener Punkte abgeschlossen wird.";
    // A reason is demanded only when blockers exist and the text is blank after trimming. An empty
    // result means that closing may go ahead.
    EXPECT_EQ(ControllingLifecycle::closingReasonRefusal(blockers, " \n"), reason);
    EXPECT_EQ(ControllingLifecycle::closingReasonRefusal(blockers, "Bauherr wünscht es"), "");
    EXPECT_EQ(ControllingLifecycle::closingReasonRefusal({}, ""), "");
}

TEST(ControllingLifecycleTest, FactsKeepTheirOrderAndAMissingKeyIsZero)
{
    ControllingLifecycleFacts facts;
    facts.set("closed", 1);
    facts.set("budget", 2.5);
    // Setting a key again replaces its value but keeps its place: "closed" stays first, now with
    // 3, and there are still two entries.
    facts.set("closed", 3);
    ASSERT_EQ(facts.entries().size(), 2);
    EXPECT_EQ(facts.entries()[0], std::make_pair(QStringLiteral("closed"), 3.0));
    EXPECT_EQ(facts.value("budget"), 2.5);
    // A missing key reads as 0 and so cannot be told from a stored 0 through value; entries shows
    // the difference.
    EXPECT_EQ(facts.value("tenders"), 0);
    EXPECT_EQ(ControllingLifecycleFacts::keys().size(), 14);
}

} // namespace
