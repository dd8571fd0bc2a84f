/*
 * Checks how markups and measurements on a plan become rows of one shared list, and how that list
 * is filtered, sorted and written as CSV. The helpers build records that differ just in what a
 * test needs. They go through MarkupListEntry::fromMarkup or fromMeasurement, and the resulting
 * entries are what MarkupListLogic works on. The expected texts are German and use a decimal
 * comma, so they pin the wording and number format shown to the user as well as the logic.
 */
#include "core/plan/markup_list.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"

#include <gtest/gtest.h>

namespace {

// Shared by the helpers so that entries tie on time unless a test shifts one. The 30 seconds show
// that the CSV date stops at minutes: it reads 09:04.
const ZarnDateTime created = ZarnDateTime::local(2026, 3, 5, 9, 4, 30);

PlanMarkup markup(const QString& id, PlanMarkupKind kind, const QString& text)
{
    PlanMarkup m(id, QStringLiteral("/p/A-101.PDF"), kind, created, QPointF(10, 20), 1);
    m.text = text;
    return m;
}

// A reply that carries a status change is the log entry of that change, not something a person
// wrote. Leaving out the second argument makes an ordinary reply.
MarkupReply reply(const QString& text, std::optional<MarkupReviewStatus> change = std::nullopt)
{
    return MarkupReply{QStringLiteral("r-") + text, QStringLiteral("Ben"), text, created, change};
}

LengthMeasurement length(const QString& id, double metres, const QString& name)
{
    LengthMeasurement m;
    m.id = id;
    m.quantityName = name;
    m.lengthMeters = metres;
    m.createdAt = created;
    return m;
}

CountMeasurement count(const QString& id, int n)
{
    CountMeasurement m;
    m.id = id;
    m.quantityName = QStringLiteral("Steckdose");
    m.count = n;
    m.createdAt = created;
    return m;
}

// Reduces rows to their ids in order, so one comparison covers both which rows were kept and how
// they were sorted.
QStringList idsOf(const QList<MarkupListEntry>& entries)
{
    QStringList ids;
    for (const MarkupListEntry& e : entries)
        ids << e.id;
    return ids;
}

} // namespace

TEST(MarkupListEntryTest, RowsOfMarkupsAndMeasurements)
{
    PlanMarkup note = markup("n", PlanMarkupKind::note, "  Prüfen  ");
    note.author = "Anna";
    // Three replies, one of them a status entry, give a reply count of 2. That entry names the
    // status open, yet the row still shows none, because the row's status comes from the markup's
    // own field and not from its replies.
    note.replies = {reply("eins"), reply("Status: Offen", MarkupReviewStatus::open), reply("zwei")};
    const MarkupListEntry fromNote = MarkupListEntry::fromMarkup(note, "01.02 · Estrich");
    EXPECT_FALSE(fromNote.isMeasurement);
    EXPECT_EQ(fromNote.type, "Textnotiz");
    EXPECT_EQ(fromNote.content, "Prüfen");
    EXPECT_EQ(fromNote.author, "Anna");
    EXPECT_EQ(fromNote.status, MarkupReviewStatus::none);
    EXPECT_EQ(fromNote.statusLabel(), "Kein Status");
    EXPECT_EQ(fromNote.replyCount, 2);
    EXPECT_EQ(fromNote.valueText(), "");

    // An image's text is its file: no content.
    EXPECT_EQ(MarkupListEntry::fromMarkup(markup("i", PlanMarkupKind::image, "/bild.png"), {}).content, "");
    EXPECT_EQ(MarkupListEntry::fromMarkup(markup("s", PlanMarkupKind::screenshotEllipse, ""), {}).type,
              "Screenshot rund");

    // A name made of spaces counts as missing, so the type falls back to "Messung". With a real
    // name the type is that name, as the CSV test shows with "GK-Wand".
    LengthMeasurement blank = length("l", 12, "   ");
    blank.comment = "  an der Ecke ";
    const MarkupListEntry fromLength = MarkupListEntry::fromMeasurement(blank, {});
    EXPECT_TRUE(fromLength.isMeasurement);
    EXPECT_EQ(fromLength.type, "Messung");
    EXPECT_EQ(fromLength.content, "an der Ecke");
    // A measurement has no status at all, which differs from a markup whose status is none: the
    // first has an empty label, the second reads "Kein Status".
    EXPECT_FALSE(fromLength.status);
    EXPECT_EQ(fromLength.statusLabel(), "");

    struct Case {
        // Held through the base class so that length, area, perimeter and count records fit in one
        // table and reach fromMeasurement by reference with their real type intact.
        std::shared_ptr<PlanMeasurement> record;
        const char* valueText;
    };
    auto area = std::make_shared<AreaMeasurement>();
    area->areaSquareMeters = 12.5;
    auto polyline = std::make_shared<PerimeterMeasurement>();
    // An open perimeter is a polyline; its length still comes from perimeterMeters. 7.006 is
    // rounded to two decimals, giving "7,01 m".
    polyline->closed = false;
    polyline->perimeterMeters = 7.006;
    // A whole number prints without decimals (12 gives "12 m"), a fraction with two (12.5 gives
    // "12,50 m²"). The CSV test expects three decimals for the same kind of value.
    const Case cases[] = {
        {std::make_shared<LengthMeasurement>(length("a", 12, "x")), "12 m"},
        {area, "12,50 m²"},
        {polyline, "7,01 m"},
        {std::make_shared<CountMeasurement>(count("c", 3)), "3 Stk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkupListEntry::fromMeasurement(*c.record, {}).valueText(), c.valueText) << c.valueText;
}

TEST(MarkupListLogicTest, CsvHasTheElevenColumnsGuardedAndQuoted)
{
    // A spreadsheet would run a cell starting with "=" as a formula, so the export puts an
    // apostrophe in front. The value -1,500 further down stays unguarded and remains a number.
    PlanMarkup formula = markup("m1", PlanMarkupKind::note, "=SUMME(A1)");
    formula.author = "Anna";
    formula.replies = {reply("eins"), reply("zwei"), reply("Status: Offen", MarkupReviewStatus::open)};
    // The semicolon, the quotes and the line break each require the field to be quoted, and the
    // inner quotes are doubled. The line break itself stays in the cell as a bare \n, while rows
    // end in \r\n.
    PlanMarkup quoted = markup("m2", PlanMarkupKind::text, "a;b \"c\"\nd");
    quoted.status = MarkupReviewStatus::rejected;
    const QList<MarkupListEntry> entries = {
        MarkupListEntry::fromMarkup(formula, "01 · Wand"),
        MarkupListEntry::fromMarkup(quoted, {}),
        MarkupListEntry::fromMeasurement(length("l1", 12.5, "GK-Wand"), {}),
        MarkupListEntry::fromMeasurement(count("c1", 3), {}),
        MarkupListEntry::fromMeasurement(length("l2", -1.5, "Abzug"), {}),
    };
    const QString csv = MarkupListLogic::toCsv(entries, "A-101.PDF");
    // Rows are joined by \r\n with none after the last. Measurements leave author, status and
    // reply count empty rather than writing "Kein Status" or 0, and their name goes into the Typ
    // column.
    const QString expected =
        "Plan;Art;Typ;Inhalt;Wert;Einheit;LV-Position;Erstellt;Ersteller;Status;Antworten\r\n"
        "A-101.PDF;Markup;Textnotiz;'=SUMME(A1);;;01 · Wand;05.03.2026 09:04;Anna;Kein Status;2\r\n"
        "A-101.PDF;Markup;Text;\"a;b \"\"c\"\"\nd\";;;;05.03.2026 09:04;;Abgelehnt;0\r\n"
        "A-101.PDF;Messung;GK-Wand;;12,500;m;;05.03.2026 09:04;;;\r\n"
        "A-101.PDF;Messung;Steckdose;;3,000;Stk;;05.03.2026 09:04;;;\r\n"
        "A-101.PDF;Messung;Abzug;;-1,500;m;;05.03.2026 09:04;;;";
    EXPECT_EQ(csv, expected);

    // An empty list still gives the header, again without a line break at its end.
    EXPECT_EQ(MarkupListLogic::toCsv({}, "A-101.PDF"),
              "Plan;Art;Typ;Inhalt;Wert;Einheit;LV-Position;Erstellt;Ersteller;Status;Antworten");
}

TEST(MarkupListLogicTest, FileNames)
{
    struct Case {
        const char* path;
        const char* plan;
        const char* proposed;
    };
    // Both slash styles separate folders, whatever the platform. A .pdf ending is dropped
    // regardless of case but just once, so grundriss.pdf.pdf keeps its first one, and .dwg stays.
    // The characters : | ? become underscores, and an empty path still gives a usable name.
    const Case cases[] = {
        {"C:\\Pläne\\A-101.PDF", "A-101.PDF", "ZARNOVA_Markups_A-101.csv"},
        {"/p/grundriss.pdf.pdf", "grundriss.pdf.pdf", "ZARNOVA_Markups_grundriss.pdf.csv"},
        {"/p/a:b|c?.dwg", "a:b|c?.dwg", "ZARNOVA_Markups_a_b_c_.dwg.csv"},
        {"", "", "ZARNOVA_Markups_.csv"},
    };
    // The plan name is the expected result of the first call and the input of the second, so the
    // two are checked as a chain.
    for (const Case& c : cases) {
        EXPECT_EQ(MarkupListLogic::planFileName(c.path), c.plan) << c.path;
        EXPECT_EQ(MarkupListLogic::exportFileName(c.plan), c.proposed) << c.path;
    }
}

TEST(MarkupListLogicTest, FiltersAndSortsAsOneTable)
{
    PlanMarkup open = markup("open", PlanMarkupKind::note, "Zwischenwand fehlt");
    open.status = MarkupReviewStatus::open;
    open.author = "bert";
    PlanMarkup zed = markup("zed", PlanMarkupKind::text, "alpha");
    zed.author = "Anna";
    // One millisecond before and after the shared time is enough to order the rows by creation,
    // though the displayed minute is the same for all of them.
    zed.createdAt = created.addMicros(-1000);
    PlanMarkup pen = markup("pen", PlanMarkupKind::pen, "Beta");
    pen.createdAt = created.addMicros(1000);
    QList<MarkupListEntry> all = {
        MarkupListEntry::fromMarkup(open, {}),
        MarkupListEntry::fromMarkup(zed, {}),
        MarkupListEntry::fromMarkup(pen, {}),
        MarkupListEntry::fromMeasurement(length("len", 2, "decke"), {}),
        MarkupListEntry::fromMeasurement(count("cnt", 5), {}),
    };
    // Custom types, so the type sort compares upper- and lower-case starts.
    all[1].type = "Zaun";
    const QList<MarkupListEntry> before = all;

    using S = MarkupListSort;
    // An empty optional switches the status filter off. That is not the same as filtering for the
    // status none.
    const std::optional<MarkupReviewStatus> any;
    struct Case {
        const char* what;
        bool ascending;
        const char* kind;
        const char* search;
        S sort;
        std::optional<MarkupReviewStatus> status;
        QStringList ids;
    };
    // Ties keep the order of the input list in both directions: by value the markups stay open,
    // zed, pen whether they come first or last. Type compares raw code units, so "decke" lands
    // after "Zaun", while content ignores case and puts "alpha" before "Beta". Search text is
    // trimmed and matched without case.
    const Case cases[] = {
        {"status filter drops measurements", true, "Alle", "", S::type, MarkupReviewStatus::open, {"open"}},
        {"kind Messung keeps only them", true, "Messung", "", S::type, any, {"cnt", "len"}},
        {"kind Markup", false, "Markup", "", S::created, any, {"pen", "open", "zed"}},
        {"status text is searched", true, "Alle", "  OFFEN ", S::type, any, {"open"}},
        {"the date is not", true, "Alle", "05.03", S::type, any, {}},
        {"value text is searched", true, "Alle", "5 stk", S::type, any, {"cnt"}},
        {"type by code units", true, "Alle", "", S::type, any, {"cnt", "pen", "open", "zed", "len"}},
        {"content ignores case", true, "Markup", "", S::content, any, {"zed", "pen", "open"}},
        {"author ignores case", true, "Markup", "", S::author, any, {"pen", "zed", "open"}},
        {"value ascending: markups first", true, "Alle", "", S::value, any, {"open", "zed", "pen", "len", "cnt"}},
        {"value descending: markups last", false, "Alle", "", S::value, any, {"cnt", "len", "open", "zed", "pen"}},
        {"status: none before open, measurements first",
         true,
         "Alle",
         "",
         S::status,
         any,
         {"len", "cnt", "zed", "pen", "open"}},
    };
    for (const Case& c : cases) {
        const QList<MarkupListEntry> shown =
            MarkupListLogic::apply(all, c.ascending, c.kind, c.search, c.sort, c.status);
        EXPECT_EQ(idsOf(shown), c.ids) << c.what;
    }
    // Filtering and sorting work on a result of their own; the caller's list must keep its order,
    // since the cases above all reuse it.
    EXPECT_EQ(idsOf(all), idsOf(before));
}
