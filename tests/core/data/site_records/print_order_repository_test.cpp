/*
 * These tests check how print orders are numbered, stored, listed and changed. An order starts as
 * a NewOrder form, gets its number and id in create, and is later replaced as a whole by save with
 * a changed copy. The number comes from a counter per project that is kept apart from the orders,
 * so a failed create uses up a number, while a failed save must leave the stored order untouched.
 * Direct SQL is used where a test needs the stored text or a state the repository would not write
 * itself.
 */
#include "core/data/site_records/print_order_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"

namespace {

class PrintOrderRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
    }

    // Sets the fields the tests compare and leaves the rest at their defaults; paper format, scale
    // mode and markups are later read back as those defaults. Two items with the same id make a
    // store fail on purpose.
    static PrintOrderItem item(const QString& id, int copies = 1)
    {
        PrintOrderItem item;
        item.id = id;
        item.sourceType = QStringLiteral("plan");
        item.sourceId = QStringLiteral("plan-") + id;
        item.title = QStringLiteral("A-101 · Grundriss EG");
        item.revisionLabel = QStringLiteral("Revision B");
        item.copies = copies;
        return item;
    }

    // The smallest order the tests need, without sheets unless some are passed.
    static PrintOrderRepository::NewOrder draft(const QString& projectId, QList<PrintOrderItem> items = {})
    {
        PrintOrderRepository::NewOrder order;
        order.projectId = projectId;
        order.provider = QStringLiteral("Plotservice Vaduz");
        order.createdBy = QStringLiteral("Anna Muster");
        order.items = std::move(items);
        return order;
    }

    // Reads the counter itself, which can be ahead of the highest stored order when a create has
    // failed.
    static qint64 lastNumber(const QString& projectId)
    {
        return scalar("SELECT last_number FROM print_order_counters WHERE project_id = ?", {projectId}).toLongLong();
    }

    PrintOrderRepository repository;
};

TEST(PrintOrder, DisplayIdPadsToFourDigitsAndWritesLongerNumbersInFull)
{
    // Four digits are a minimum width, not a limit: 42 is padded to 0042, while 10000 keeps its
    // five digits.
    const struct {
        int number;
        const char* shown;
    } cases[] = {{1, "PLT-0001"}, {42, "PLT-0042"}, {9999, "PLT-9999"}, {10000, "PLT-10000"}};
    for (const auto& c : cases) {
        PrintOrder order;
        order.sequenceNumber = c.number;
        EXPECT_EQ(order.displayId(), c.shown);
    }
}

TEST(PrintOrder, StatusNamesAndLabelsRoundTripAndAnUnknownNameReadsAsDraft)
{
    // A new status has to change this count too, which brings its author to the name and label
    // checks below.
    ASSERT_EQ(allPrintOrderStatuses().size(), 9);
    for (PrintOrderStatus status : allPrintOrderStatuses())
        EXPECT_EQ(parsePrintOrderStatus(name(status)), status) << name(status).toStdString();
    EXPECT_EQ(label(PrintOrderStatus::requested), "Preisanfrage");
    EXPECT_EQ(label(PrintOrderStatus::cancelled), "Storniert");
    EXPECT_EQ(parsePrintOrderStatus("archived"), PrintOrderStatus::draft);
    // Names are matched with their case, so \"Draft\" is not the stored name \"draft\".
    EXPECT_FALSE(isPrintOrderStatusName("Draft"));
}

TEST_F(PrintOrderRepositoryTest, NumbersStartAtOnePerProjectAndAFailedStoreLeavesAGap)
{
    EXPECT_EQ(repository.create(draft("p1")).displayId(), "PLT-0001");
    EXPECT_EQ(repository.create(draft("p2")).displayId(), "PLT-0001");
    EXPECT_EQ(repository.create(draft("p1")).sequenceNumber, 2);

    // Two sheets with one id: the store fails after the number was drawn.
    EXPECT_THROW(repository.create(draft("p1", {item("dup"), item("dup")})), ZarnSqlError);
    // p1 had drawn 1 and 2; the failed order drew 3 and the counter keeps it, though just two
    // orders are stored. The next one therefore gets 4, and the list shows 4, 2, 1.
    EXPECT_EQ(lastNumber("p1"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM print_orders WHERE project_id = 'p1'").toInt(), 2);
    EXPECT_EQ(repository.create(draft("p1")).sequenceNumber, 4);

    const QList<PrintOrder> listed = repository.list("p1");
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].sequenceNumber, 4);
    EXPECT_EQ(listed[2].sequenceNumber, 1);
    EXPECT_TRUE(listed[0].items.isEmpty());
    EXPECT_EQ(listed[0].totalCopies(), 0);
}

TEST_F(PrintOrderRepositoryTest, ANewOrderIsADraftWhoseIdIsItsCreationMicrosAndItsItemsPointAtIt)
{
    PrintOrderRepository::NewOrder form = draft("p1", {item("i1", 3), item("i2", 2)});
    // A local time, in contrast to the UTC creation time: it is stored without a zone mark and
    // must come back as local, whereas created_at ends in Z.
    form.requestedDate = ZarnDateTime::local(2025, 3, 10, 9, 30);
    const PrintOrder created = repository.create(form);

    // The id is built from the same instant as createdAt, so the two must not come from separate
    // readings of the clock.
    EXPECT_EQ(created.id, "print-" + QString::number(created.createdAt.microsSinceEpoch()));
    EXPECT_TRUE(created.createdAt.isUtc());
    EXPECT_EQ(created.updatedAt, created.createdAt);
    EXPECT_EQ(created.status, PrintOrderStatus::draft);
    // Copies are summed over the sheets: 3 + 2 = 5.
    EXPECT_EQ(created.totalCopies(), 5);
    EXPECT_EQ(scalar("SELECT requested_date FROM print_orders").toString(), "2025-03-10T09:30:00.000");
    EXPECT_EQ(scalar("SELECT created_at FROM print_orders").toString(), created.createdAt.toIso8601());
    EXPECT_TRUE(created.createdAt.toIso8601().endsWith('Z'));

    const QList<PrintOrder> listed = repository.list("p1");
    ASSERT_EQ(listed.size(), 1);
    ASSERT_EQ(listed[0].items.size(), 2);
    for (const PrintOrderItem& stored : listed[0].items)
        EXPECT_EQ(stored.orderId, created.id);
    EXPECT_EQ(listed[0].requestedDate, form.requestedDate);
    EXPECT_FALSE(listed[0].requestedDate->isUtc());
    EXPECT_EQ(listed[0].createdBy, "Anna Muster");
    EXPECT_EQ(listed[0].items[0].paperFormat, "Originalformat");
    EXPECT_EQ(listed[0].items[0].scaleMode, "Originalgröße");
    EXPECT_TRUE(listed[0].items[0].includeMarkups);
}

TEST_F(PrintOrderRepositoryTest, AStatusChangeKeepsTheItemsInOrderAndMovesOnlyTheChangeTime)
{
    // This sheet is placed first although its id sorts last, so a list ordered by id would fail.
    // Its markup flag is turned off because the default is on, which shows that the stored value
    // is read.
    PrintOrderItem folded = item("c");
    folded.folded = true;
    folded.cutToSize = false;
    folded.includeMarkups = false;
    const PrintOrder created = repository.create(draft("p1", {folded, item("a"), item("b")}));
    const ZarnDateTime later = created.createdAt.addMicros(3'600'000'000LL);
    // The copy is made from a listed order, so the sheets pass through a read and a second write
    // before they are compared.
    repository.save(repository.list("p1").first().copyWith(PrintOrderStatus::ordered, later));

    const PrintOrder stored = repository.list("p1").first();
    EXPECT_EQ(stored.status, PrintOrderStatus::ordered);
    EXPECT_EQ(stored.updatedAt, later);
    EXPECT_EQ(stored.createdAt, created.createdAt);
    QStringList ids;
    for (const PrintOrderItem& sheet : stored.items)
        ids << sheet.id;
    EXPECT_EQ(ids, QStringList({"c", "a", "b"}));
    EXPECT_TRUE(stored.items[0].folded);
    EXPECT_FALSE(stored.items[0].cutToSize);
    EXPECT_FALSE(stored.items[0].includeMarkups);
    // Still three rows: saving the sheets again must not leave the earlier ones beside them.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM print_order_items").toInt(), 3);
    EXPECT_EQ(scalar("SELECT status FROM print_orders").toString(), "ordered");
}

TEST_F(PrintOrderRepositoryTest, AStoredStatusOutsideTheNineListsAsDraftWithAnInfoLineAndStaysUntilChanged)
{
    // The log has to be open before list runs, since the info line about the unknown status is
    // looked for in its tail.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    repository.create(draft("p1"));
    repository.create(draft("p1"));
    // Goes round the enum, which has no value for this name.
    db().execute("UPDATE print_orders SET status = 'archived' WHERE sequence_number = 1");

    const QList<PrintOrder> listed = repository.list("p1");
    ASSERT_EQ(listed.size(), 2);
    // The list starts with the highest number, so order 1 is at index 1.
    EXPECT_EQ(listed[1].status, PrintOrderStatus::draft);
    EXPECT_TRUE(ErrorLog::current()->tail().join('\n').contains("unbekannter Status \"archived\""));
    // Reading as draft does not rewrite the row; the unknown name stays until a save sets a
    // status, as below.
    EXPECT_EQ(scalar("SELECT status FROM print_orders WHERE sequence_number = 1").toString(), "archived");

    repository.save(listed[1].copyWith(PrintOrderStatus::ready, ZarnClock::nowUtc()));
    EXPECT_EQ(scalar("SELECT status FROM print_orders WHERE sequence_number = 1").toString(), "ready");
}

TEST_F(PrintOrderRepositoryTest, AFailingSaveLeavesTheOrderAndItsItemsAsTheyWere)
{
    const PrintOrder created = repository.create(draft("p1", {item("a"), item("b")}));
    PrintOrder broken = created.copyWith(PrintOrderStatus::ready, ZarnClock::nowUtc());
    // The repeated id makes the save throw. The new status and the removal of the old sheets must
    // both be undone with it, so the order still reads as a draft with a and b.
    broken.items = {item("x"), item("x")};
    EXPECT_THROW(repository.save(broken), ZarnSqlError);

    const PrintOrder stored = repository.list("p1").first();
    EXPECT_EQ(stored.status, PrintOrderStatus::draft);
    ASSERT_EQ(stored.items.size(), 2);
    EXPECT_EQ(stored.items[1].id, "b");
}

} // namespace
