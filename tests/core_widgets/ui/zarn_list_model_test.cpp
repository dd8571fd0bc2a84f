/*
 * Checks a list model that turns a new list of rows into the smallest set of signals, so that
 * views keep their selection and position. A small row type and model stand at the base, with
 * helpers that write lists as ids separated by spaces, such as "a b c". A table of cases then
 * states the ids and signal counts expected after each operation, and longer tests cover
 * persistent indexes, cell roles and random lists. In all of them the model is compared with the
 * target by id, and Qt's model tester watches the signals in most.
 */
#include "core/ui/zarn_list_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <random>

namespace {

// The comparison covers every field, not just the id. That is how a row with a known id but
// another title counts as changed, while an identical one stays quiet.
struct IssueRow {
    QString id;
    QString title;
    double cost = 0.0;
    ZarnTone tone = ZarnTone::neutral;
    bool operator==(const IssueRow&) const = default;
};

// Roles of this model's own, asked for through zarnRole() like the built-in cell roles.
enum class IssueRole { title, cost };

class IssueModel : public ZarnListModel<IssueRow, IssueRole> {
public:
    // One column of each kind: text that shares the free width, a number of fixed width with its
    // own formatting, and a chip with a tone. A change must therefore be signalled from column 0
    // to column 2.
    IssueModel()
        : ZarnListModel(
              {Column::ofText(QStringLiteral("Titel"), {.flex = 3}, [](const IssueRow& r) { return r.title; }),
               Column::ofNumber(
                   QStringLiteral("Kosten"), {.width = 110}, [](const IssueRow& r) { return r.cost; },
                   [](const IssueRow& r) { return QString::number(r.cost, 'f', 2); }),
               Column::ofChip(
                   QStringLiteral("Status"), {.flex = 1}, [](const IssueRow& r) { return r.title; },
                   [](const IssueRow& r) { return r.tone; })})
    {
    }

protected:
    // Answers from the row alone and does not learn which column was asked, so each cell of a row
    // gives the same value.
    QVariant roleValue(const IssueRow& row, IssueRole role) const override
    {
        return role == IssueRole::cost ? QVariant(row.cost) : QVariant(row.title);
    }
};

// Rows built from the same arguments are equal: the title falls back to the id and the cost is the
// id's length, 3 for "r10". Passing another title therefore changes exactly one field.
IssueRow row(const QString& id, const QString& title = {})
{
    return {id, title.isEmpty() ? id : title, static_cast<double>(id.size()), ZarnTone::info};
}

// Empty parts are skipped, so "" gives an empty list and not one row with an empty id.
std::vector<IssueRow> rowsOf(const QString& ids)
{
    std::vector<IssueRow> out;
    for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(row(id));
    return out;
}

// The reverse of rowsOf(), which lets a result be compared with the text in the case table.
QString idsOf(const IssueModel& model)
{
    QStringList ids;
    for (const IssueRow& r : model.rows())
        ids << r.id;
    return ids.join(QLatin1Char(' '));
}

// The hash names every row at its position and nothing else.
void expectIndexRight(const IssueModel& model, const QStringList& goneIds = {})
{
    // Comparing addresses shows that find() points at the model's own row and not at a copy.
    for (int i = 0; i < model.rowCount(); ++i) {
        EXPECT_EQ(model.indexOf(model.at(i).id), i) << model.at(i).id.toStdString();
        EXPECT_EQ(model.find(model.at(i).id), &model.at(i));
    }
    for (const QString& id : goneIds)
        EXPECT_EQ(model.indexOf(id), -1) << id.toStdString();
}

// Counts what the model emits from the moment of construction, so it has to be created after the
// rows are filled in and right before the operation under test.
struct Signals {
    explicit Signals(IssueModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          changed(&m, &QAbstractItemModel::dataChanged), reset(&m, &QAbstractItemModel::modelReset),
          layout(&m, &QAbstractItemModel::layoutChanged)
    {
    }
    // "first-last" per dataChanged, each across all columns.
    QStringList changedRows(int columns) const
    {
        QStringList out;
        // Each entry holds one signal's arguments, the top left index first and the bottom right
        // second. "2-3" stands for two neighbouring rows in one signal; two separate signals would
        // read "2-2" and "3-3". The indexes are plain ones, so they keep the row numbers valid
        // when the signal was sent.
        for (const QList<QVariant>& args : changed) {
            const auto from = args[0].value<QModelIndex>();
            const auto to = args[1].value<QModelIndex>();
            EXPECT_EQ(from.column(), 0);
            EXPECT_EQ(to.column(), columns - 1);
            out << QStringLiteral("%1-%2").arg(from.row()).arg(to.row());
        }
        return out;
    }
    // Members are initialised in this order, which the constructor's list follows.
    QSignalSpy inserted, removed, changed, reset, layout;
};

// One line of the table: ids before, what is done, ids after, and the signals expected on the way.
// A signal count is the number of emissions, not of rows; layout changes and resets default to
// none.
struct OperationCase {
    const char* name;
    const char* before;
    std::function<void(IssueModel&)> operation;
    const char* after;
    int insertSignals;
    int removeSignals;
    QStringList changedRows;
    int layoutSignals = 0;
    int resetSignals = 0;
};

class ZarnListModelOperations : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ZarnListModelOperations, KeepsIdsOrderAndSignals)
{
    const OperationCase& c = GetParam();
    IssueModel model;
    // The rows go in before the tester and the spies exist, so this reset is not counted in any
    // case.
    model.replaceAll(rowsOf(QString::fromLatin1(c.before)));
    // Checks the model's promises at each signal, such as row counts that match an insertion, and
    // in fatal mode stops the program at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Signals spy(model);
    const QStringList beforeIds = QString::fromLatin1(c.before).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList afterIds = QString::fromLatin1(c.after).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    c.operation(model);

    EXPECT_EQ(idsOf(model), QString::fromLatin1(c.after));
    // Ids that were listed before but not after must no longer be found, or a stale entry in the
    // lookup would name a wrong row.
    QStringList gone;
    for (const QString& id : beforeIds)
        if (!afterIds.contains(id))
            gone << id;
    expectIndexRight(model, gone);
    EXPECT_EQ(spy.inserted.count(), c.insertSignals);
    EXPECT_EQ(spy.removed.count(), c.removeSignals);
    EXPECT_EQ(spy.changedRows(model.columnCount()), c.changedRows);
    EXPECT_EQ(spy.layout.count(), c.layoutSignals);
    EXPECT_EQ(spy.reset.count(), c.resetSignals);
}

// After the expected ids come the insert signals, the remove signals, the changed row ranges, then
// layout changes and resets where given.
const OperationCase operationCases[] = {
    {"InsertInTheMiddle", "a b c", [](IssueModel& m) { m.insertRow(1, row("x")); }, "a x b c", 1, 0, {}},
    {"InsertClampsPosition", "a", [](IssueModel& m) { m.insertRows(9, rowsOf("x y")); }, "a x y", 1, 0, {}},
    {"InsertOfAListedIdChangesIt", "a b c",
     [](IssueModel& m) {
         // Of three rows passed, only one is added: b is already listed and is changed where it
         // stands, and the second x adds no row. The change reads "1-1", b's row before x goes in
         // at the front, so it is signalled ahead of the insertion; afterwards b is at row 2.
         EXPECT_EQ(m.insertRows(0, {row("b", "neu"), row("x"), row("x", "zweite")}), 1);
     },
     "x a b c", 1, 0, QStringList{"1-1"}},
    {"RemoveInTheMiddle",
     "a b c d",
     [](IssueModel& m) { EXPECT_TRUE(m.removeRow(QStringLiteral("b"))); },
     "a c d",
     0,
     1,
     {}},
    {"RemoveUnknown", "a b", [](IssueModel& m) { EXPECT_FALSE(m.removeRow(QStringLiteral("z"))); }, "a b", 0, 0, {}},
    {"RemoveRunsInOneStepEach",
     "a b c d e f",
     [](IssueModel& m) {
         // Three rows go: b and c lie side by side at rows 1 and 2 and leave in one signal, e at
         // row 4 needs another. The unknown z and the repeated b are not counted, and the order of
         // the ids passed does not matter.
         EXPECT_EQ(m.removeRows({"e", "b", "c", "z", "b"}), 3);
     },
     "a d f",
     0,
     2,
     {}},
    {"ChangeOneRow", "a b c", [](IssueModel& m) { EXPECT_TRUE(m.changeRow(row("b", "neu"))); }, "a b c", 0, 0,
     QStringList{"1-1"}},
    {"ChangeToTheSameRowIsQuiet", "a b", [](IssueModel& m) { EXPECT_TRUE(m.changeRow(row("b"))); }, "a b", 0, 0, {}},
    {"ChangeUnknownIsRefused", "a b", [](IssueModel& m) { EXPECT_FALSE(m.changeRow(row("z"))); }, "a b", 0, 0, {}},
    {"DiffInsertsRemovesAndChanges", "a b c d e",
     [](IssueModel& m) {
         // b and e leave as two separate runs, x enters at the front, and y and z enter together
         // at the end, which makes two signals each way. The new titles belong to c and d, at rows
         // 2 and 3 of the new list, so one range covers both.
         auto next = rowsOf("x a c d y z");
         next[2].title = QStringLiteral("neu");
         next[3].title = QStringLiteral("neu");
         m.setRows(next);
     },
     "x a c d y z", 2, 2, QStringList{"2-3"}},
    {"DiffReordersInOneLayoutChange", "a b c d",
     [](IssueModel& m) {
         // c is removed with its own signal first, then the remaining rows change places in a
         // single layout change. b keeps row 1 throughout and is reported for its new title.
         auto next = rowsOf("d b a");
         next[1].title = QStringLiteral("neu");
         m.setRows(next);
     },
     "d b a", 0, 1, QStringList{"1-1"}, 1},
    {"DiffKeepsTheFirstOfDuplicateIds",
     "a",
     [](IssueModel& m) {
         // The repeated b takes up one row only, so a single insertion ahead of a is enough and no
         // change is signalled.
         m.setRows({row("b"), row("b", "zwei"), row("a")});
     },
     "b a",
     1,
     0,
     {}},
    {"DiffToEmpty", "a b c", [](IssueModel& m) { m.setRows({}); }, "", 0, 1, {}},
    {"DiffFromEmpty", "", [](IssueModel& m) { m.setRows(rowsOf("a b")); }, "a b", 1, 0, {}},
    {"DiffUnchangedIsQuiet", "a b c", [](IssueModel& m) { m.setRows(rowsOf("a b c")); }, "a b c", 0, 0, {}},
    {"ReplaceAllIsTheOnlyReset", "a b", [](IssueModel& m) { m.replaceAll(rowsOf("c a")); }, "c a", 0, 0, {}, 0, 1},
};

// Uses the case's name in the test's name instead of a running number. GoogleTest requires these
// names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ZarnListModelOperations, ::testing::ValuesIn(operationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZarnListModel, ReorderCarriesPersistentIndexes)
{
    IssueModel model;
    model.replaceAll(rowsOf("a b c d"));
    // Persistent indexes are taken after replaceAll(), as a reset would make them invalid.
    const QPersistentModelIndex b = model.index(1, 2);
    const QPersistentModelIndex d = model.index(3, 0);
    // a goes, x comes, and the others swap places: b moves from row 1 to 3 and d from row 3 to 0.
    // The column of an index must stay as it was.
    model.setRows(rowsOf("d c x b"));
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(b.column(), 2);
    EXPECT_EQ(d.row(), 0);
}

// Rows removed and added all over the list: one layout change instead of a signal per run, with
// the selection, the current index and other persistent indexes on the rows that stay.
TEST(ZarnListModel, ScatteredChangesKeepSelectionAndPersistentIndexes)
{
    IssueModel model;
    std::vector<IssueRow> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(row(QStringLiteral("r%1").arg(i)));
    model.replaceAll(all);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&model);
    const auto select = [&](const QString& id) {
        // Whole rows are selected because selectedRows() lists only rows with all their columns
        // selected.
        selection.select(model.index(model.indexOf(id), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    for (const char* id : {"r3", "r5", "r10", "r31"})
        select(QString::fromLatin1(id));
    // NoUpdate moves the current index without touching the selection, so the two can be checked
    // apart. Column 1 shows later that the column survives too.
    selection.setCurrentIndex(model.index(model.indexOf(QStringLiteral("r10")), 1), QItemSelectionModel::NoUpdate);
    // Row 19 stays in the next list, as 19 % 3 is 1; row 5 goes, as 5 % 3 is 2. One index is there
    // to be carried along and the other to become invalid.
    const QPersistentModelIndex r19 = model.index(19, 2);
    const QPersistentModelIndex r5 = model.index(5, 0);
    const auto selectedIds = [&] {
        QStringList ids;
        for (const QModelIndex& index : selection.selectedRows())
            ids << model.at(index.row()).id;
        // Sorting makes the result independent of selection order. It compares text, so r10 comes
        // before r3.
        ids.sort();
        return ids;
    };

    // Every third row goes, a new row follows every seventh, r10 and r12 change.
    std::vector<IssueRow> next;
    // 13 of the 40 rows go (r2, r5 up to r38) and six come (n0, n7 up to n35), which leaves 33. A
    // new row is added even where the row it follows was dropped, as with n14.
    for (int i = 0; i < 40; ++i) {
        if (i % 3 != 2)
            next.push_back(all[static_cast<size_t>(i)]);
        if (i % 7 == 0)
            next.push_back(row(QStringLiteral("n%1").arg(i)));
    }
    for (IssueRow& r : next)
        if (r.id == QStringLiteral("r10") || r.id == QStringLiteral("r12"))
            r.title = QStringLiteral("neu");
    {
        // The inner block ends this spy before the second operation, which gets a count of its
        // own.
        Signals spy(model);
        model.setRows(next);
        ASSERT_EQ(model.rows(), next);
        expectIndexRight(model, {QStringLiteral("r2"), QStringLiteral("r5"), QStringLiteral("r38")});
        EXPECT_EQ(spy.layout.count(), 1);
        EXPECT_EQ(spy.inserted.count() + spy.removed.count() + spy.reset.count(), 0);
        const int r10 = model.indexOf(QStringLiteral("r10"));
        // r11 is dropped and nothing is inserted after it, so r10 and r12 become neighbours and
        // their changes fit into one range.
        EXPECT_EQ(spy.changedRows(model.columnCount()), QStringList{QStringLiteral("%1-%2").arg(r10).arg(r10 + 1)});
    }
    EXPECT_EQ(selectedIds(), (QStringList{QStringLiteral("r10"), QStringLiteral("r3"), QStringLiteral("r31")}));
    EXPECT_EQ(selection.currentIndex(), model.index(model.indexOf(QStringLiteral("r10")), 1));
    ASSERT_TRUE(r19.isValid());
    EXPECT_EQ(r19.row(), model.indexOf(QStringLiteral("r19")));
    EXPECT_EQ(r19.column(), 2);
    // r5 was selected too; with its row gone the index is invalid and the id is missing from the
    // selection above.
    EXPECT_FALSE(r5.isValid());

    // The same for a removal of scattered rows; the current row goes, and the current index with it.
    std::vector<QString> gone;
    // Takes 13 of the 33 rows: the six new ones, r10, and r4, r7, r24, r27, r34 and r37. The
    // selected r3 and r31 and the tracked r19 are not among them.
    for (const IssueRow& r : next)
        if (r.id.startsWith(QLatin1Char('n')) || r.id == QStringLiteral("r10") || r.id.endsWith(QLatin1Char('4')) ||
            r.id.endsWith(QLatin1Char('7')))
            gone.push_back(r.id);
    Signals spy(model);
    // The return value counts the rows removed, even though a single layout change reports them
    // all.
    EXPECT_EQ(model.removeRows(gone), static_cast<int>(gone.size()));
    EXPECT_EQ(spy.layout.count(), 1);
    EXPECT_EQ(spy.inserted.count() + spy.removed.count() + spy.changed.count(), 0);
    expectIndexRight(model, QStringList(gone.begin(), gone.end()));
    EXPECT_EQ(selectedIds(), (QStringList{QStringLiteral("r3"), QStringLiteral("r31")}));
    // r10 held the current index. It becomes invalid instead of moving to a neighbouring row.
    EXPECT_FALSE(selection.currentIndex().isValid());
    EXPECT_EQ(r19.row(), model.indexOf(QStringLiteral("r19")));
}

TEST(ZarnListModel, CellsAndRoles)
{
    IssueModel model;
    model.replaceAll({{QStringLiteral("i1"), QStringLiteral("Riss"), 1234.5, ZarnTone::critical}});
    const QModelIndex title = model.index(0, 0);
    const QModelIndex cost = model.index(0, 1);
    const QModelIndex chip = model.index(0, 2);
    EXPECT_EQ(title.data().toString(), QStringLiteral("Riss"));
    // The display text comes from the column's formatter with two decimals, while the number role
    // hands out the plain 1234.5 that the text is made from.
    EXPECT_EQ(cost.data().toString(), QStringLiteral("1234.50"));
    EXPECT_EQ(cost.data(zarnRole(ZarnCellRole::number)).toDouble(), 1234.5);
    EXPECT_EQ(cost.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(chip.data(zarnRole(ZarnCellRole::kind)).toInt(), int(ZarnCellKind::chip));
    EXPECT_EQ(chip.data(zarnRole(ZarnCellRole::tone)).toInt(), int(ZarnTone::critical));
    // A text column has no tone, and an invalid value says so; a default tone could not be told
    // from a real one.
    EXPECT_FALSE(title.data(zarnRole(ZarnCellRole::tone)).isValid());
    // The model's own roles read the row, so the cost can be asked of the title cell and the title
    // of the chip cell.
    EXPECT_EQ(title.data(zarnRole(IssueRole::cost)).toDouble(), 1234.5);
    EXPECT_EQ(chip.data(zarnRole(IssueRole::title)).toString(), QStringLiteral("Riss"));

    EXPECT_EQ(model.headerData(0, Qt::Horizontal, zarnRole(ZarnCellRole::flex)).toInt(), 3);
    // A column is sized either by its share or by a fixed width, and the size it was not given
    // reads as invalid, not as 0.
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, zarnRole(ZarnCellRole::width)).isValid());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, zarnRole(ZarnCellRole::width)).toDouble(), 110.0);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

// Random lists diffed one after the other: the model follows each target exactly, with the tester
// checking every signal and the hash right after every step.
TEST(ZarnListModel, RandomDiffsFollowTheTarget)
{
    IssueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The fixed seed repeats the same sequence of lists in each run, so a failing step can be
    // reproduced.
    std::mt19937 rng(11);
    std::vector<IssueRow> pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back(row(QStringLiteral("r%1").arg(i)));
    for (int step = 0; step < 150; ++step) {
        std::vector<IssueRow> next;
        for (const IssueRow& r : pool)
            if (rng() % 3 != 0) {
                // About two thirds of the pool are drawn for each step, and a quarter of those get
                // a title unique to it, such as "t7". Later steps draw from the untouched pool
                // again, so going back to the old title is a change as well.
                next.push_back(r);
                if (rng() % 4 == 0)
                    next.back().title = QStringLiteral("t%1").arg(step);
            }
        // Steps 0, 5, 10 and so on also shuffle the list. The others keep the pool's order and
        // need only insertions, removals and changes.
        if (step % 5 == 0)
            std::shuffle(next.begin(), next.end(), rng);
        model.setRows(next);
        // Stops at the first step that differs, since later steps start from the list this one
        // left behind.
        ASSERT_EQ(model.rows(), next) << "step " << step;
        expectIndexRight(model);
    }
    // No step may fall back to a reset, not even the first one, which starts from an empty model.
    EXPECT_EQ(reset.count(), 0);
}

} // namespace
