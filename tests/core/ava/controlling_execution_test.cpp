/*
 * Checks the figures and texts for the three kinds of execution entries: change orders, dayworks
 * and invoices. The kind passed in decides whether a stored gross amount is used, which entries
 * count as effective and whether approvals matter. amount gives the value of one entry on the
 * chosen net or gross basis, and figures gives the totals of a list on that basis. Further tests
 * cover status pills, ids of linked changes, short texts and the search in the row picker.
 */
#include "core/ava/controlling_execution.h"
#include "support/controlling_row_fixture.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

using namespace ControllingExecution;

ZarnRow row(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    ZarnRow made;
    for (const auto& [key, value] : values)
        made.insert(QString::fromUtf8(key), value);
    return made;
}

// The minute gives each decision its own time. In the lists below, list order and time order
// agree, so a later entry is also the later decision.
InvoiceApproval decision(int stage, bool approved, int minute)
{
    InvoiceApproval one;
    one.stage = stage;
    one.approved = approved;
    one.decidedAt = ZarnDateTime::local(2026, 3, 1, 10, minute);
    return one;
}

TEST(ControllingExecutionTest, AmountOnTheGrossBasis)
{
    // This local name hides the kind constant of the same name, which is why the calls below write
    // ControllingExecution::change in full.
    const Entry change{.amount = 1000.0};
    // 1190 is 1000 plus 19 percent while the calls pass 20, so a result of 1190 proves that the
    // stored gross was used and 1200 that it was calculated.
    const Entry storedGross{.amount = 1000.0, .grossAmount = 1190.0};
    const Entry noGross{.amount = 1000.0, .grossAmount = 0.0};
    EXPECT_DOUBLE_EQ(amount(change, ControllingExecution::change, true, 20), 1200.0);
    EXPECT_DOUBLE_EQ(amount(storedGross, invoice, true, 20), 1190.0);
    // A stored gross of 0 counts as missing, and the amount is raised by the rate instead.
    EXPECT_DOUBLE_EQ(amount(noGross, invoice, true, 20), 1200.0);
    // A change order's stored gross is not read.
    EXPECT_DOUBLE_EQ(amount(storedGross, ControllingExecution::change, true, 20), 1200.0);
    EXPECT_DOUBLE_EQ(amount(storedGross, invoice, false, 20), 1000.0);
    EXPECT_DOUBLE_EQ(amount(noGross, invoice, false, 20), 1000.0);
    // The result is not rounded to cents: 0.1 at 8.1 percent stays 0.1081.
    EXPECT_DOUBLE_EQ(amount(Entry{.amount = 0.1}, daywork, true, 8.1), 0.1081);
    EXPECT_DOUBLE_EQ(amount(Entry{}, daywork, true, 20), 0.0);
}

TEST(ControllingExecutionTest, StatusPills)
{
    const quint32 accent = 0xFFF09A28;
    struct Case {
        const char* status;
        const char* text;
        quint32 color;
    };
    // Open, unfinished and unknown states take the accent passed by the caller, so their colour
    // varies with it, while settled and refused states have fixed colours. An unknown status is
    // shown with its own text.
    const Case cases[] = {
        {"open", "Offen", accent},
        {"approved", "Freigegeben", 0xFF35924C},
        {"received", "Eingegangen", accent},
        {"in_review", "In Prüfung", accent},
        {"corrected", "Korrigiert", accent},
        {"partially_paid", "Teilbezahlt", 0xFF35924C},
        {"paid", "Bezahlt", 0xFF35924C},
        {"cancelled", "Storniert", 0xFFD43D3D},
        {"rejected", "Abgelehnt", 0xFFD43D3D},
        {"Sonderfall", "Sonderfall", accent},
        {"", "", accent},
    };
    for (const Case& c : cases) {
        const Pill pill = statusPill(QString::fromUtf8(c.status), accent);
        EXPECT_EQ(pill.text, QString::fromUtf8(c.text)) << c.status;
        EXPECT_EQ(pill.color, c.color) << c.status;
    }
}

TEST(ControllingExecutionTest, InvoicesInControlAndTheCards)
{
    Data data;
    // The total is 100 + 200 + 50 + 400 + 800 - 30 = 1520. Effective takes approved, partially
    // paid and paid invoices: 200 + 400 + 800 = 1400.
    data.entries = {
        {.id = "i1", .status = "received", .amount = 100.0}, {.id = "i2", .status = "approved", .amount = 200.0},
        {.id = "i3", .status = "cancelled", .amount = 50.0}, {.id = "i4", .status = "partially_paid", .amount = 400.0},
        {.id = "i5", .status = "paid", .amount = 800.0},     {.id = "i6", .status = "in_review", .amount = -30.0},
    };
    // i2: all three stages approved; i4: approved, then rejected; i6 approved at stage 1 only.
    data.approvals.insert(QStringLiteral("i2"),
                          InvoiceApprovalState({decision(1, true, 1), decision(2, true, 2), decision(3, true, 3)}));
    // The rejection at stage 2 comes after that stage was approved and outweighs it, which puts
    // the invoice back in control although it is partially paid.
    data.approvals.insert(QStringLiteral("i4"), InvoiceApprovalState({decision(1, true, 1), decision(2, true, 2),
                                                                      decision(3, true, 3), decision(2, false, 4)}));
    data.approvals.insert(QStringLiteral("i6"), InvoiceApprovalState({decision(1, true, 1)}));
    // The qualified name is needed because the variable being declared already hides the function
    // in its own initializer.
    const Figures figures = ControllingExecution::figures(data, invoice, false, 20);
    EXPECT_EQ(figures.count, 6);
    // The cancelled invoice counts in the total; the negative one lowers it.
    EXPECT_DOUBLE_EQ(figures.total, 1520.0);
    EXPECT_DOUBLE_EQ(figures.effective, 1400.0);
    // i1 (no decision), i4 (rejected after approvals), i6 (stage 2 open); not i2, i3, i5.
    EXPECT_EQ(figures.inControl, 3);

    Data changes;
    changes.entries = {{.status = "approved", .amount = 1000.0},
                       {.status = "open", .amount = 500.0},
                       {.status = "rejected", .amount = 70.0}};
    // With 20 percent added, 1570 becomes 1884, and only the approved 1000 is effective, giving
    // 1200. Change orders have no control count.
    const Figures changeFigures = ControllingExecution::figures(changes, change, true, 20);
    EXPECT_DOUBLE_EQ(changeFigures.total, 1884.0);
    EXPECT_DOUBLE_EQ(changeFigures.effective, 1200.0);
    EXPECT_EQ(changeFigures.inControl, 0);
    // For dayworks the effective figure equals the full sum, rejected entries included, which fits
    // the title "Gesamt" checked below.
    EXPECT_DOUBLE_EQ(ControllingExecution::figures(changes, daywork, false, 20).effective, 1570.0);
    EXPECT_EQ(secondTitle(change), QStringLiteral("Genehmigt"));
    EXPECT_EQ(secondSubtitle(invoice), QStringLiteral("wirksam im Controlling"));
    EXPECT_EQ(secondTitle(daywork), QStringLiteral("Gesamt"));
}

TEST(ControllingExecutionTest, LinkedIdsTextsAndKinds)
{
    // Both link columns feed one set. The number 7 becomes the text "7", and the null value adds
    // no empty id.
    const QSet<QString> ids = linkedIds({row({{"claim_change_id", "c1"}, {"charge_change_id", "c2"}}),
                                         row({{"claim_change_id", qint64(7)}, {"charge_change_id", QVariant()}})});
    EXPECT_EQ(ids, (QSet<QString>{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("7")}));
    EXPECT_EQ(emptyText(QStringLiteral("Nachträge")), QStringLiteral("Noch keine Nachträge vorhanden."));
    const Entry invoiceEntry{.code = "RE-3", .title = "Fassade"};
    EXPECT_EQ(approvalDetail(invoiceEntry, QStringLiteral("1.000,00 €")), QStringLiteral("Fassade · 1.000,00 €"));
    EXPECT_EQ(approvalSuffix(invoiceEntry), QStringLiteral("RE-3 · "));
    // Stops the test here if the tab is unknown, since the next line dereferences the result.
    ASSERT_TRUE(kindOfTab(QStringLiteral("Regie")));
    EXPECT_EQ(kindOfTab(QStringLiteral("Regie"))->accent, 0xFF8A6FD1u);
    EXPECT_EQ(kindOf(invoice)->title, QStringLiteral("Rechnungen"));
    EXPECT_FALSE(kindOf(QStringLiteral("award")));
}

TEST(ControllingExecutionTest, PickerMatches)
{
    ControllingRows candidates;
    // Codes run from 400 to 659, and every third title, starting with the first, contains "kg".
    // That makes 87 titles, and the row added afterwards matches by its code, so "KG" finds 88
    // whatever the case.
    for (int i = 0; i < 260; ++i)
        candidates.append(ControllingRowFixture::row(
            {{"display_code", QStringLiteral("%1").arg(400 + i)},
             {"display_title", i % 3 == 0 ? QStringLiteral("Stahl %1 kg").arg(i) : QStringLiteral("Beton")}}));
    candidates.append(ControllingRowFixture::row({{"display_code", "KG-1"}, {"display_title", "Erdarbeiten"}}));
    // An empty search matches all 261 candidates, and the result is cut at pickerLimit.
    EXPECT_EQ(pickerMatches(candidates, QString()).size(), pickerLimit);
    const ControllingRows kg = pickerMatches(candidates, QStringLiteral("KG"));
    EXPECT_EQ(kg.size(), 88);
    EXPECT_EQ(pickerLine(kg.back()), QStringLiteral("KG-1 · Erdarbeiten"));
    // Code and title are searched as one text.
    EXPECT_EQ(pickerMatches(candidates, QStringLiteral("403 beton")).size(), 0);
    // Row 401 is titled "Beton" and matches across code and title; row 403 has i = 3 and is titled
    // "Stahl 3 kg", so the same search with 403 finds nothing.
    EXPECT_EQ(pickerMatches(candidates, QStringLiteral("401 beton")).size(), 1);
}

} // namespace
