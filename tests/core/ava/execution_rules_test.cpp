/*
 * Checks the rules for change orders, daywork and invoices of a contract: which status counts,
 * what is summed, when something is overdue and which texts are shown. Database-like rows are
 * turned into lines first, a step that settles the effective status and attaches approvals and
 * links, and totals and then tiles are computed from those lines. The smaller text rules take a
 * row or plain strings directly. The current day is passed in as a parameter, so no result depends
 * on the clock.
 */
#include "core/ava/ava_page_rules.h"
#include "core/ava/execution_status.h"

#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

using namespace AvaPageRules;

namespace {

// Id and code are the same text, so a test can find an entry by either. A gross of 0 stands for an
// amount that was not entered, in which case the sums fall back to net.
ZarnRow entry(const QString& id, const QString& status, double amount, double gross = 0)
{
    return ZarnRow(QVariantMap{{"id", id},
                               {"code", id},
                               {"title", "Titel " + id},
                               {"status", status},
                               {"amount", amount},
                               {"gross_amount", gross},
                               {"contract_code", "AU-001"},
                               {"bidder_name", "Muster Bau AG"}});
}

// Fixes the day to 10 March 2026. The helper takes the linked ids before the approvals, the
// reverse of the function it calls, because more tests here need only the ids or neither.
std::vector<ExecutionLine> lines(const QString& kind, const ZarnRows& rows, const QSet<QString>& linked = {},
                                 const QMap<QString, InvoiceApprovalState>& approvals = {})
{
    return executionLines(kind, rows, approvals, linked, QDate(2026, 3, 10));
}

InvoiceApprovalState approvedStages(int count)
{
    QList<InvoiceApproval> decisions;
    // Stages are numbered from 1, so a count of 2 gives decisions for stages 1 and 2, and a count
    // of 0 gives a state without decisions.
    for (int stage = 1; stage <= count; ++stage)
        decisions.append(InvoiceApproval::fromRow(ZarnRow(QVariantMap{{"id", "d" + QString::number(stage)},
                                                                      {"stage", stage},
                                                                      {"decision", "approved"},
                                                                      {"by_name", "anna"},
                                                                      {"decided_at", "2026-03-01T09:00:00"}})));
    return InvoiceApprovalState(decisions);
}

} // namespace

TEST(ExecutionStatus, LabelsTonesAndTheFirstValueForUnknownOnes)
{
    // The order matters: the first value is the one an unknown status falls back to.
    EXPECT_EQ(ExecutionStatus::values("change"), QStringList({"open", "approved", "rejected"}));
    EXPECT_EQ(ExecutionStatus::values("daywork"), ExecutionStatus::values("change"));
    EXPECT_EQ(ExecutionStatus::values("invoice"),
              QStringList({"received", "in_review", "corrected", "approved", "partially_paid", "paid", "cancelled"}));
    using T = ExecutionStatus::Tone;
    // The last entry is not a known status. It is shown under its own stored text in the neutral
    // tone, so unexpected data stays visible.
    const struct {
        const char* value;
        const char* label;
        T tone;
    } table[] = {{"open", "Offen", T::info},
                 {"received", "Eingegangen", T::info},
                 {"in_review", "In Prüfung", T::warning},
                 {"corrected", "Korrigiert", T::warning},
                 {"approved", "Freigegeben", T::success},
                 {"partially_paid", "Teilbezahlt", T::warning},
                 {"paid", "Bezahlt", T::success},
                 {"rejected", "Abgelehnt", T::critical},
                 {"cancelled", "Storniert", T::critical},
                 {"draft", "draft", T::neutral}};
    for (const auto& row : table) {
        EXPECT_EQ(ExecutionStatus::label(row.value), row.label) << row.value;
        EXPECT_EQ(ExecutionStatus::tone(row.value), row.tone) << row.value;
    }
    // Validity depends on the kind. A status of paid is fine for an invoice, but a change order
    // does not know it and is treated as open.
    EXPECT_EQ(ExecutionStatus::effective("invoice", "draft"), "received");
    EXPECT_EQ(ExecutionStatus::effective("invoice", ""), "received");
    EXPECT_EQ(ExecutionStatus::effective("change", "paid"), "open");
    EXPECT_EQ(ExecutionStatus::effective("daywork", "rejected"), "rejected");
}

TEST(ExecutionRules, FooterCountsEveryListedEntry)
{
    // Only exactly 1 takes the singular; 0 is plural like any larger number.
    EXPECT_EQ(executionFooter(1), "1 Eintrag · Stornierte und abgelehnte zählen nicht");
    EXPECT_EQ(executionFooter(0), "0 Einträge · Stornierte und abgelehnte zählen nicht");
    EXPECT_EQ(executionFooter(12), "12 Einträge · Stornierte und abgelehnte zählen nicht");
    EXPECT_EQ(executionEmptyText("Rechnungen"), "Noch keine Rechnungen vorhanden.");
}

TEST(ExecutionRules, InvoiceTilesLeaveCancelledOutAndPartlyPaidOutOfTheReleasedSum)
{
    // The five entries cover the cases that matter: released, partly paid, cancelled, without a
    // gross amount, and paid.
    const ZarnRows rows = {entry("a", "approved", 100, 120), entry("b", "partially_paid", 50, 60),
                           entry("c", "cancelled", 1000, 1200), entry("d", "received", 10, 0),
                           entry("e", "paid", 5, 6)};
    const ExecutionTotals totals = executionTotals(lines("invoice", rows));
    // The count includes the cancelled invoice, although its amounts are in none of the sums.
    EXPECT_EQ(totals.count, 5);
    // Approved and paid give 100 + 5 = 105. The partly paid 50 is missing here but is part of the
    // net sum of 100 + 50 + 10 + 5 = 165.
    EXPECT_DOUBLE_EQ(totals.releasedNet, 105);
    EXPECT_DOUBLE_EQ(totals.net, 165);
    // A gross of 0 sums the net.
    EXPECT_DOUBLE_EQ(totals.gross, 120 + 60 + 10 + 6);
    const QList<ExecutionTile> tiles = executionTiles("invoice", totals);
    // Asserted and not merely expected, because the lines below index into the list.
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0].label, "Freigegeben/bezahlt netto");
    EXPECT_FALSE(tiles[0].emphasised);
    EXPECT_EQ(tiles[1].label, "Summe netto");
    EXPECT_FALSE(tiles[1].emphasised);
    EXPECT_EQ(tiles[2].label, "Summe brutto");
    EXPECT_TRUE(tiles[2].emphasised);
    EXPECT_DOUBLE_EQ(tiles[2].value, 196);
}

TEST(ExecutionRules, ChangeOrderTilesLeaveRejectedOut)
{
    // The rejected 70 is counted as an entry but not summed: 100 is released, and the open 3
    // brings the net sum to 103.
    const ExecutionTotals totals = executionTotals(
        lines("change", {entry("a", "approved", 100), entry("b", "rejected", 70), entry("c", "open", 3)}));
    EXPECT_EQ(totals.count, 3);
    EXPECT_DOUBLE_EQ(totals.releasedNet, 100);
    EXPECT_DOUBLE_EQ(totals.net, 103);
    const QList<ExecutionTile> tiles = executionTiles("change", totals);
    // Change orders have no gross tile, so the emphasis moves to the net sum, which is the last
    // tile here.
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].label, "Freigegeben netto");
    EXPECT_EQ(tiles[1].label, "Summe netto");
    EXPECT_TRUE(tiles[1].emphasised);
    // Sums are decimal: ten times 0.1 is 1.
    ZarnRows tenths;
    // Compared exactly below, because repeated binary addition of 0.1 would miss 1.
    for (int i = 0; i < 10; ++i)
        tenths.append(entry(QString::number(i), "approved", 0.1));
    EXPECT_EQ(executionTotals(lines("daywork", tenths)).net, 1.0);
}

// Type and number are trimmed and joined by a space. A blank type is replaced by the general word
// for an invoice only when there is a number; with both blank the line stays empty, so no bare
// word appears.
TEST(ExecutionRules, SecondLineOfAnInvoice)
{
    const struct {
        const char* type;
        const char* number;
        const char* line;
    } cases[] = {{"Teilrechnung", "RE-7", "Teilrechnung RE-7"},
                 {"", "RE-7", "Rechnung RE-7"},
                 {"  Schlussrechnung ", "", "Schlussrechnung"},
                 {"", "", ""},
                 {" ", " ", ""}};
    for (const auto& c : cases) {
        ZarnRow row = entry("a", "received", 1);
        row.insert("invoice_type", c.type);
        row.insert("invoice_no", c.number);
        EXPECT_EQ(executionSubline(row), c.line) << c.type << "|" << c.number;
    }
}

// An entry is overdue only when its due day lies strictly before today. Partly paid still counts
// as owing, while paid and cancelled end the matter.
TEST(ExecutionRules, OverdueBeforeTodayUnlessPaidOrCancelled)
{
    const QDate today(2026, 3, 10);
    // A time in the stored value is ignored: an entry due on the 10th at 23:59 is compared by its
    // day. An empty or unreadable date never makes an entry overdue.
    const struct {
        const char* due;
        const char* status;
        bool overdue;
    } cases[] = {{"2026-03-09", "approved", true},
                 {"2026-03-09", "partially_paid", true},
                 {"2026-03-09", "paid", false},
                 {"2026-03-09", "cancelled", false},
                 {"2026-03-10", "approved", false},
                 {"2026-03-11", "received", false},
                 {"2026-03-09T00:00:00.000", "approved", true},
                 {"2026-03-10T23:59:00", "approved", false},
                 {"", "approved", false},
                 {"kein Datum", "approved", false}};
    for (const auto& c : cases) {
        ZarnRow row = entry("a", c.status, 1);
        row.insert("due_date", c.due);
        EXPECT_EQ(executionOverdue(row, today), c.overdue) << c.due << " " << c.status;
    }
    // The row has no due date at all at first, which gives a dash; after that the ISO date is
    // shown in German order.
    ZarnRow row = entry("a", "approved", 1);
    EXPECT_EQ(executionDueText(row), "–");
    row.insert("due_date", "2026-03-09");
    EXPECT_EQ(executionDueText(row), "09.03.2026");
}

TEST(ExecutionRules, ContractTextAndTheLinesOfEachKind)
{
    ZarnRow row = entry("n1", "draft", 5);
    EXPECT_EQ(executionContract(row), "AU-001 · Muster Bau AG");
    // A blank name counts as missing, so the separator disappears with it and no dangling dot is
    // left behind.
    row.insert("bidder_name", " ");
    EXPECT_EQ(executionContract(row), "AU-001");
    row.insert("contract_code", QVariant());
    EXPECT_EQ(executionContract(row), "–");

    // The set of linked ids is matched against the id of the row. The status x is unknown for a
    // change order and therefore becomes open.
    const std::vector<ExecutionLine> changes = lines("change", {entry("n1", "x", 5), entry("n2", "open", 6)}, {"n1"});
    EXPECT_TRUE(changes[0].linked);
    EXPECT_FALSE(changes[1].linked);
    EXPECT_EQ(changes[0].status, "open");
    // Dayworks carry no link even when an id is in the set.
    EXPECT_FALSE(lines("daywork", {entry("n1", "open", 5)}, {"n1"})[0].linked);

    // Approvals are looked up by invoice id. The second invoice has none in the map, so its
    // approval stays empty instead of holding a state without decisions.
    const std::vector<ExecutionLine> invoices =
        lines("invoice", {entry("i1", "draft", 5), entry("i2", "cancelled", 6)}, {}, {{"i1", approvedStages(2)}});
    EXPECT_EQ(invoices[0].status, "received");
    ASSERT_TRUE(invoices[0].approval);
    EXPECT_TRUE(invoices[0].approval->done(2));
    EXPECT_FALSE(invoices[1].approval);
    EXPECT_TRUE(invoices[1].cancelled());
}

// Equality has to notice everything that can alter a displayed line: the row's own values, the
// presence of an approval state and the number of decisions in it. Two lines built separately from
// the same input must still be equal.
TEST(ExecutionRules, LinesDifferWhenTheirRowOrApprovalsDo)
{
    const ZarnRows rows = {entry("i1", "received", 5)};
    const ExecutionLine before = lines("invoice", rows)[0];
    EXPECT_EQ(before, lines("invoice", rows)[0]);
    EXPECT_FALSE(before == lines("invoice", rows, {}, {{"i1", approvedStages(1)}})[0]);
    EXPECT_FALSE(lines("invoice", rows, {}, {{"i1", approvedStages(1)}})[0] ==
                 lines("invoice", rows, {}, {{"i1", approvedStages(2)}})[0]);
    EXPECT_FALSE(before == lines("invoice", {entry("i1", "in_review", 5)})[0]);
}

TEST(ExecutionRules, NewEntryDialogTextsAndItsRefusals)
{
    // The amount labels contain the currency sign, and these tests have no fixture that sets it.
    ZarnFormat::useCurrency("EUR");
    EXPECT_EQ(executionEntryDialogTitle("invoice"), "Rechnung anlegen");
    EXPECT_EQ(executionEntryTitleLabel("invoice"), "Bezeichnung Rechnung");
    EXPECT_EQ(executionEntryDialogTitle("change"), "Nachtrag anlegen");
    EXPECT_EQ(executionEntryTitleLabel("daywork"), "Bezeichnung Regie");
    EXPECT_EQ(executionEntryAmountLabel("invoice"), "Leistungsstand netto €");
    EXPECT_EQ(executionEntryAmountLabel("change"), "Betrag €");
    EXPECT_EQ(executionEntryRefusal(false, "100"), "Bitte eine Kostenposition zuordnen.");
    EXPECT_EQ(executionEntryRefusal(true, ""), "Bitte einen gültigen Betrag eingeben.");
    EXPECT_EQ(executionEntryRefusal(true, "zwölf"), "Bitte einen gültigen Betrag eingeben.");
    // An empty optional means the entry is accepted. Amounts are read in German notation, with a
    // dot for thousands and a comma for decimals, and negative ones are allowed.
    EXPECT_EQ(executionEntryRefusal(true, "1.234,50"), std::nullopt);
    EXPECT_EQ(executionEntryRefusal(true, "-20"), std::nullopt);
    // A title of spaces only is replaced by the label of the kind; any other title is kept without
    // its surrounding spaces.
    EXPECT_EQ(executionEntryTitle("   ", "Nachträge"), "Nachträge");
    EXPECT_EQ(executionEntryTitle(" Mehrmengen ", "Nachträge"), "Mehrmengen");
    // Only stages 8, 9 and 10 are tried as execution kinds here; stage 7 stands for one that has
    // none and must give an empty result.
    const std::optional<ExecutionKind> invoice = executionKindOfStage(10);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->kind, "invoice");
    EXPECT_EQ(invoice->addLabel, "Rechnung anlegen");
    EXPECT_EQ(executionKindOfStage(8)->label, "Nachträge");
    EXPECT_EQ(executionKindOfStage(9)->label, "Regie");
    EXPECT_FALSE(executionKindOfStage(7));
}
