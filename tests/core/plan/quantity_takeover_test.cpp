// Assigning quantities to an LV position, marking measurements as taken over, and the CSV of the
// measured quantities list.
#include "core/plan/quantity_takeover.h"

#include <gtest/gtest.h>

namespace {

// Used as the measurements' planPath and as the key for both records and measurements, which must
// agree for a plan to be found.
const QString plan = QStringLiteral("/p/EG.pdf");

// The day in March 2026 sets the order of age, which the CSV follows within a plan.
template <class T> std::shared_ptr<T> measurement(const QString& id, int day)
{
    auto m = std::make_shared<T>();
    m->id = id;
    m->planPath = plan;
    m->createdAt = ZarnDateTime::local(2026, 3, day, 9, 30);
    return m;
}

// One plan "Grundriss EG" (number A-101, revision C) with an area, a length and a count; the
// positions "01.01 Parkett" (m²) and "02 Sockel" (m).
PlanStateDocument document()
{
    PlanStateDocument doc;
    PlanRecord record;
    record.id = QStringLiteral("plan-eg");
    record.path = plan;
    record.title = QStringLiteral("Grundriss EG");
    record.planNumber = QStringLiteral("A-101");
    record.revision = QStringLiteral("C");
    doc.planRecords.insert(plan, record);
    doc.lvPositions.emplace_back(QStringLiteral("lv-parkett"), QStringLiteral("01.01"), QStringLiteral("Parkett"),
                                 QString(), QStringLiteral("m²"));
    doc.lvPositions.emplace_back(QStringLiteral("lv-sockel"), QStringLiteral("02"), QStringLiteral("Sockel"), QString(),
                                 QStringLiteral("m"));
    auto area = measurement<AreaMeasurement>(QStringLiteral("area"), 5);
    // Three decimals, to show that texts are rounded: 21.456 becomes "21,46".
    area->areaSquareMeters = 21.456;
    // A name that a spreadsheet would take for a formula; the CSV is expected to put an apostrophe
    // before it.
    area->quantityName = QStringLiteral("=SUM(A1)");
    auto length = measurement<LengthMeasurement>(QStringLiteral("length"), 6);
    // The negative value also begins with a character that can start a formula, but as a number it
    // must stay "-2,50" without an apostrophe.
    length->lengthMeters = -2.5;
    length->quantityName = QStringLiteral("Sockel \"Flur\"");
    // The top byte differs from the usual FF and must not show up in the CSV colour, which is
    // "#1565C0".
    length->colorValue = 0x801565C0;
    auto count = measurement<CountMeasurement>(QStringLiteral("count"), 7);
    count->count = 4;
    doc.measurementsByPlan.insert(plan, makePlanList<PlanMeasurementPtr>({area, length, count}));
    return doc;
}

// The document is const, but the measurements sit behind shared pointers, so the returned
// reference can be written to and the change shows in the document. An unknown id throws, which
// fails the test instead of returning a dangling reference.
PlanMeasurement& byId(const PlanStateDocument& doc, const QString& id)
{
    for (const PlanMeasurementPtr& m : QuantityListLogic::allMeasurements(doc))
        if (m->id == id)
            return *m;
    throw std::runtime_error("no measurement");
}

// Splits a CSV line of quoted cells; the cells hold no ";" of their own here.
QStringList cellsOf(const QString& line)
{
    QStringList cells;
    for (QString cell : line.split(QLatin1Char(';'))) {
        EXPECT_TRUE(cell.startsWith(QLatin1Char('"')) && cell.endsWith(QLatin1Char('"'))) << cell.toStdString();
        // Takes off just the outer quotes. Doubled quotes inside a cell stay doubled, which is why
        // the line with "Flur" is compared as raw text.
        cells << cell.mid(1, cell.size() - 2);
    }
    return cells;
}

} // namespace

TEST(QuantityTakeover, OnlyMeasurementsOfThePositionsUnitTakeIt)
{
    PlanStateDocument doc = document();
    const LvPosition parkett = doc.lvPositions[0];
    // Parkett is measured in m², so the area takes it and the length in m is passed over without
    // an error. The return value counts those assigned, not those asked for.
    EXPECT_EQ(QuantityTakeover::assignMeasurements(doc, {QStringLiteral("area"), QStringLiteral("length")}, parkett),
              1);
    EXPECT_EQ(byId(doc, QStringLiteral("area")).lvPositionId, QStringLiteral("lv-parkett"));
    EXPECT_EQ(byId(doc, QStringLiteral("length")).lvPositionId, std::nullopt);
    EXPECT_EQ(QuantityTakeover::positionLabel(parkett), "01.01 · Parkett");
    LvPosition untitled = parkett;
    // Without a number, the label leaves out the number and its separator, whereas the choice text
    // keeps the place with a dash and adds the unit.
    untitled.number.clear();
    EXPECT_EQ(QuantityTakeover::positionLabel(untitled), "Parkett");
    EXPECT_EQ(QuantityTakeover::choiceLabel(untitled), "— · Parkett · m²");
}

TEST(QuantityTakeover, ARoomMetricKeepsOnlyItsNewestAssignment)
{
    PlanStateDocument doc = document();
    ZarnRoom room;
    room.id = QStringLiteral("r1");
    // Same room but another metric: this assignment has to survive the replacement.
    doc.roomLvAssignments.push_back({QStringLiteral("rlv_1_0_lv-sockel"),
                                     QStringLiteral("r1"),
                                     QStringLiteral("perimeter"),
                                     QStringLiteral("lv-sockel"),
                                     {}});
    doc.roomLvAssignments.push_back({QStringLiteral("rla_5_r1_floorArea"),
                                     QStringLiteral("r1"),
                                     QStringLiteral("floorArea"),
                                     QStringLiteral("lv-old"),
                                     {}});
    const ZarnDateTime at = ZarnDateTime::local(2026, 3, 9, 12, 0);
    // The number 77 becomes part of the new id, "rla_77_r1_floorArea", while the creation time is
    // passed separately.
    const RoomLvAssignment made = QuantityTakeover::replaceRoomAssignment(doc, room, QStringLiteral("floorArea"),
                                                                          QStringLiteral("lv-parkett"), 77, at);
    EXPECT_EQ(made, (RoomLvAssignment{QStringLiteral("rla_77_r1_floorArea"), QStringLiteral("r1"),
                                      QStringLiteral("floorArea"), QStringLiteral("lv-parkett"), at}));
    // The old floor area assignment is gone and the new one stands at the end, where the lookup of
    // the newest finds it.
    ASSERT_EQ(doc.roomLvAssignments.size(), 2u);
    EXPECT_EQ(doc.roomLvAssignments[0].metric, QStringLiteral("perimeter"));
    EXPECT_EQ(doc.roomLvAssignments[1], made);
}

TEST(QuantityTakeover, TakeOverIsRefusedWithoutPositionAndRecordsPlanAndRevisionOnce)
{
    PlanStateDocument doc = document();
    // A counted clock: each reading is one microsecond later, so ids and times are predictable and
    // the test can tell whether the clock was read at all.
    qint64 clock = 1741161600000000LL;
    const auto micros = [&clock] { return ++clock; };
    const QSet<QString> selected{QStringLiteral("area"), QStringLiteral("length")};

    byId(doc, QStringLiteral("area")).lvPositionId = QStringLiteral("lv-parkett");
    // All or nothing: the length has no position yet, so the area isn't taken over either,
    // although it has one.
    QuantityTakeover::TransferCounts counts = QuantityTakeover::markTransferred(doc, selected, micros);
    EXPECT_EQ(counts.selected, 2);
    EXPECT_EQ(counts.withoutPosition, 1);
    EXPECT_EQ(counts.transferred, 0);
    EXPECT_TRUE(doc.quantityTransfers.empty());
    // The clock is untouched, so the refusal comes before any id is made.
    EXPECT_EQ(clock, 1741161600000000LL);

    byId(doc, QStringLiteral("length")).lvPositionId = QStringLiteral("lv-sockel");
    // A state of the area for its position is there already: only the length gets one.
    QuantitySourceLink earlier;
    // Ties the area to the very position it is assigned to now. The transfer must still be
    // recorded for it, but no second source link.
    earlier.id = QStringLiteral("qsrc_1_area");
    earlier.lvPositionId = QStringLiteral("lv-parkett");
    earlier.sourceId = QStringLiteral("area");
    doc.quantitySourceLinks.push_back(earlier);
    // Two transfers but just one new link, so with the earlier one there are two links in the end.
    counts = QuantityTakeover::markTransferred(doc, selected, micros);
    EXPECT_EQ(counts.transferred, 2);
    ASSERT_EQ(doc.quantityTransfers.size(), 2u);
    const QuantityTransferRecord& area = doc.quantityTransfers[0];
    // One clock reading serves each measurement: ...001 for the area and ...002 for the length.
    // The set of selected ids has no fixed order, so the sequence has to come from the document.
    EXPECT_EQ(area.id, QStringLiteral("1741161600000001_area"));
    EXPECT_EQ(area.planId, QStringLiteral("plan-eg"));
    EXPECT_EQ(area.planTitle, QStringLiteral("Grundriss EG"));
    EXPECT_EQ(area.planNumber, QStringLiteral("A-101"));
    EXPECT_EQ(area.planRevision, QStringLiteral("C"));
    // The transfer keeps the value as rounded display text, while a source link keeps the plain
    // number, as -2.5 below shows.
    EXPECT_EQ(area.valueText, QStringLiteral("21,46"));
    EXPECT_EQ(area.unit, QStringLiteral("m²"));
    EXPECT_EQ(area.lvPositionId, QStringLiteral("lv-parkett"));
    EXPECT_EQ(area.transferredAt, ZarnDateTime::fromMicrosSinceEpoch(1741161600000001LL, false));
    EXPECT_EQ(doc.quantityTransfers[1].id, QStringLiteral("1741161600000002_length"));
    ASSERT_EQ(doc.quantitySourceLinks.size(), 2u);
    const QuantitySourceLink& link = doc.quantitySourceLinks[1];
    EXPECT_EQ(link.id, QStringLiteral("qsrc_1741161600000002_length"));
    EXPECT_EQ(link.sourceKind, QuantitySourceKind::measurement);
    EXPECT_EQ(link.lvPositionId, QStringLiteral("lv-sockel"));
    EXPECT_EQ(link.planPath, plan);
    EXPECT_EQ(link.planRevision, QStringLiteral("C"));
    EXPECT_EQ(link.value, -2.5);
    EXPECT_EQ(link.unit, QStringLiteral("m"));
    // Link and transfer of one measurement share a single clock reading, and so the same number in
    // their ids.
    EXPECT_EQ(link.createdAt, doc.quantityTransfers[1].transferredAt);

    // Taken over once, also after the position changed.
    byId(doc, QStringLiteral("length")).lvPositionId = QStringLiteral("lv-parkett");
    // Both already have a transfer record, and that alone rules them out; a new position doesn't
    // allow a second one.
    counts = QuantityTakeover::markTransferred(doc, selected, micros);
    EXPECT_EQ(counts.transferred, 0);
    EXPECT_EQ(doc.quantityTransfers.size(), 2u);
    // Ids that are not in the document don't count as selected, so this is no refusal but simply
    // nothing to do.
    EXPECT_EQ(QuantityTakeover::markTransferred(doc, {QStringLiteral("gone")}, micros).selected, 0);
}

TEST(QuantityTakeover, CsvOfTheFilteredList)
{
    PlanStateDocument doc = document();
    byId(doc, QStringLiteral("length")).lvPositionId = QStringLiteral("lv-sockel");
    QuantityTransferRecord transfer;
    // The measurement id is all it takes for the row to read "Übernommen"; the other rows stay
    // "Offen".
    transfer.measurementId = QStringLiteral("length");
    doc.quantityTransfers.push_back(transfer);
    // A plan without record is named by its file name.
    auto elsewhere = measurement<CountMeasurement>(QStringLiteral("far"), 8);
    elsewhere->planPath = QStringLiteral("D:\\Pläne\\OG.pdf");
    elsewhere->count = 2;
    doc.measurementsByPlan.insert(elsewhere->planPath, makePlanList<PlanMeasurementPtr>({elsewhere}));

    const QByteArray bytes =
        QuantityTakeover::csv(doc, QuantityListLogic::rows(doc, {}), QStringLiteral("Anna Berger"));
    // The file begins with the three bytes of the UTF-8 byte order mark, which lets spreadsheet
    // programs recognise the encoding. They are cut off before the lines are split.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Line breaks stand between lines, not after the last one; otherwise the split would give an
    // empty sixth line.
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The header and four measurements, three on the first plan and one on the other.
    ASSERT_EQ(lines.size(), 5);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
    EXPECT_EQ(lines[0], "\"Farbe\";\"Bezeichnung\";\"Typ\";\"Wert\";\"Einheit\";\"Plan\";\"Plan-Nr.\";\"Rev.\";"
                        "\"Maßstab\";\"LV-Position\";\"Übernahme\";\"Datum\";\"Ersteller\"");
    // "Grundriss EG" before "OG.pdf"; on one plan the oldest first.
    EXPECT_EQ(cellsOf(lines[1]), (QStringList{"#1565C0", "'=SUM(A1)", "Fläche", "21,46", "m²", "Grundriss EG", "A-101",
                                              "C", "1:100", "—", "Offen", "05.03.2026", "Anna Berger"}));
    // Quotes inside a name are doubled as CSV requires, so the cell ends in three of them: two for
    // the name's last quote and one that closes the cell.
    EXPECT_EQ(lines[2], "\"#1565C0\";\"Sockel \"\"Flur\"\"\";\"Länge\";\"-2,50\";\"m\";\"Grundriss EG\";\"A-101\";"
                        "\"C\";\"1:100\";\"02 Sockel\";\"Übernommen\";\"06.03.2026\";\"Anna Berger\"");
    EXPECT_EQ(cellsOf(lines[3]).mid(2, 3), (QStringList{"Anzahl", "4", "Stk."}));
    // A plan without a record leaves number and revision empty here, where the list on screen
    // shows dashes.
    EXPECT_EQ(cellsOf(lines[4]).mid(5, 3), (QStringList{"OG.pdf", "", ""}));
    // Every line must have thirteen cells, like the header. The doubled quotes are removed only in
    // the "Flur" line, because the last line has empty cells that are also written as two quotes
    // and would be destroyed.
    for (const QString& line : lines)
        EXPECT_EQ(
            cellsOf(line.contains(QStringLiteral("Flur")) ? QString(line).remove(QStringLiteral("\"\"")) : line).size(),
            13);
    // The leading zeros of the red part must be kept, so that the text has six digits.
    EXPECT_EQ(QuantityTakeover::colorText(0xFF00A0FF), "#00A0FF");
}
