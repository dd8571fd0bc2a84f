/*
 * Checks the form behind the rough plan dialog: the input it corrects, the trades it collects and
 * the texts it shows. Trades come from the project's companies and from the plan source, and the
 * form turns them into a preview by way of the rough schedule. The same preview then feeds the
 * list of unplaced trades and the summary. Start date and building choice are changed on the form
 * between its construction and the preview.
 */
#include "core/schedule/rough_plan_form.h"

#include <gtest/gtest.h>

namespace {

// The trade is set only when a name or code is given, so passing neither yields a company without
// any trade. The role defaults to contractor; other roles must be named.
ProjectCompany participant(const QString& company, const QString& tradeName, const QString& tradeCode = {},
                           ProjectCompanyRole role = ProjectCompanyRole::contractor)
{
    ProjectCompany p;
    p.company.name = company;
    p.role = role;
    if (!tradeName.isEmpty() || !tradeCode.isEmpty())
        p.trade = Trade{QString(), tradeCode, tradeName, QString(), false};
    return p;
}

TEST(RoughPlanForm, StartAndTakt)
{
    // A Monday stays as it is, and any other day moves forward to the next Monday: Tuesday 25
    // February gives 3 March, across the month's end.
    struct Case {
        QDate today;
        QDate start;
    };
    // Monday 3 March 2025 and the days after it.
    const Case cases[] = {{QDate(2025, 3, 3), QDate(2025, 3, 3)},   {QDate(2025, 3, 4), QDate(2025, 3, 10)},
                          {QDate(2025, 3, 8), QDate(2025, 3, 10)},  {QDate(2025, 3, 9), QDate(2025, 3, 10)},
                          {QDate(2025, 3, 31), QDate(2025, 3, 31)}, {QDate(2025, 2, 25), QDate(2025, 3, 3)}};
    for (const Case& c : cases)
        EXPECT_EQ(RoughPlanForm::initialStart(c.today), c.start) << c.today.toString(Qt::ISODate).toStdString();

    RoughPlanForm form({}, {}, QDate(2025, 3, 3), false);
    // The correction goes forward here too: Sunday the 9th becomes the 10th, not the 3rd that
    // began its week.
    form.setStart(QDate(2025, 3, 9)); // a picked Sunday
    EXPECT_EQ(form.start(), QDate(2025, 3, 10));

    // Numbers are held within 0 to 200, so 250 is cut and -5 raised to 0. Text that is no number,
    // the empty one included, falls back to 10. Spaces around a number do not matter.
    EXPECT_EQ(RoughPlanForm::taktOf("250"), 200);
    EXPECT_EQ(RoughPlanForm::taktOf("-5"), 0);
    EXPECT_EQ(RoughPlanForm::taktOf("abc"), 10);
    EXPECT_EQ(RoughPlanForm::taktOf(" 15 "), 15);
    EXPECT_EQ(RoughPlanForm::taktOf(""), 10);
}

TEST(RoughPlanForm, TradesFromTheDirectoryAndThePlans)
{
    const QList<ProjectCompany> participants = {
        participant("Bau AG", "211 - Baumeister"),
        participant("Farbe GmbH", "Maler"),
        participant("Elektro Meier", "Elektroanlagen", "233"),
        participant("Plan & Co", "Architektur", {}, ProjectCompanyRole::planner),
        participant("Ohne Gewerk", {}),
    };
    RoughPlanSource source;
    // 233 repeats a trade of the directory; 999 belongs to no phase.
    source.trades = {{"233", "Elektroanlagen", {}, std::nullopt}, {"999", "Unbekannt", {}, std::nullopt}};
    const RoughPlanForm form(participants, source, QDate(2025, 3, 3), true);
    // Three contractors with a trade plus two trades from the plans. The planner and the company
    // without a trade are left out, and the repeated 233 still counts twice at this stage.
    ASSERT_EQ(form.trades().size(), 5);
    // "211 - Baumeister" is split into code and name, while the source keeps the text as it was
    // entered. "Maler" has no code part, so its code stays empty.
    EXPECT_EQ(form.trades()[0].code, "211");
    EXPECT_EQ(form.trades()[0].name, "Baumeister");
    EXPECT_EQ(form.trades()[0].company, "Bau AG");
    EXPECT_EQ(form.trades()[0].source, std::optional<QString>("211 - Baumeister"));
    EXPECT_EQ(form.trades()[1].code, "");
    EXPECT_EQ(form.trades()[1].name, "Maler");

    // The electrician of the directory and of the plans is listed once.
    const QList<RoughPreviewLine> lines = form.previewLines();
    // Joining the lines of all phases lets the count below notice a repeat in another phase as
    // well.
    QStringList all;
    for (const RoughPreviewLine& line : lines)
        all.append(line.phase + ": " + line.labels);
    EXPECT_EQ(all.join("\n").count("233 Elektroanlagen"), 1);
    EXPECT_TRUE(all.join("\n").contains("Maler"));
    EXPECT_TRUE(form.canCreate());
    const RoughScheduleResult preview = form.preview();
    // A trade without a phase does not block the plan; it is named to the user instead of
    // vanishing.
    EXPECT_EQ(form.unplacedText(preview), QStringLiteral("Ohne Bauphase (nicht eingeplant): 999 Unbekannt"));
    EXPECT_EQ(form.summary(preview), QString::number(preview.tasks.size()) +
                                         QStringLiteral(" Vorgänge und Meilensteine · der bisherige Grobplan (G-…) "
                                                        "wird ersetzt, eigene Vorgänge bleiben"));
}

TEST(RoughPlanForm, NoTradeNoPlanAndTheBuildingChoice)
{
    const RoughPlanForm none({participant("Plan & Co", "Architektur", {}, ProjectCompanyRole::planner)}, {},
                             QDate(2025, 3, 3), false);
    // The only company is a planner, so no trade remains and the form offers a hint instead of a
    // count.
    EXPECT_FALSE(none.canCreate());
    EXPECT_EQ(none.summary(none.preview()),
              QStringLiteral("Keine Gewerke gefunden – zuerst unter Firmen & Gewerke Firmen mit Gewerk eintragen oder "
                             "Pläne in Gewerke-Ordnern einlesen."));

    RoughPlanSource source;
    source.buildings = {"Haus A", "Haus B"};
    RoughPlanForm form({participant("Bau AG", "211 - Baumeister")}, source, QDate(2025, 3, 3), false);
    // All buildings are selected at first; toggling a selected one removes it.
    EXPECT_EQ(form.selectedBuildings(), QStringList({"Haus A", "Haus B"}));
    form.toggle("Haus A");
    EXPECT_EQ(form.selectedBuildings(), QStringList({"Haus B"}));
    form.toggle("Haus B");
    EXPECT_TRUE(form.selectedBuildings().isEmpty());
    EXPECT_FALSE(form.preview().tasks.isEmpty()); // one building all the same

    // The task with the latest end stands first, so the handover date in the message must come
    // from the maximum, not from the last task. The start is passed in, as these tasks have none.
    RoughScheduleResult plan;
    ScheduleTask a;
    a.endDate = QDate(2025, 6, 27);
    ScheduleTask b;
    b.endDate = QDate(2025, 5, 2);
    plan.tasks = {a, b};
    EXPECT_EQ(RoughPlanForm::createdMessage(plan, QDate(2025, 3, 3)),
              QStringLiteral("Grobplan angelegt: 2 Vorgänge · Baubeginn 03.03.2025 · Übergabe 27.06.2025. Dauern bitte "
                             "prüfen."));
}

} // namespace
