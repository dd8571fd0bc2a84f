/*
 * Imports the master list of cost items with their codes in three classification systems, and
 * builds a project's controlling rows and execution lists from the database. For the controlling
 * rows, readFigures first gathers the amounts of each source, while Ids numbers the cost item ids
 * it meets; sums and kept figures are vectors indexed by these numbers, which hold only within one
 * Figures. The listing query then supplies the master data, and setFigures adds the amounts to
 * each row. Positions that have figures but were not listed are appended last. classificationRows
 * and controllingRows share one query, so both list the same items in the same order.
 */
#include "core/data/controlling/cost_controlling_repository.h"

#include "core/ava/controlling_execution.h"
#include "core/ava/controlling_row.h"
#include "core/ava/invoice_status.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Written to each imported item and to app_metadata, where metadataValue reads it back. The source
// text of the references spells out its version separately and has to be changed along with it.
const QString masterVersion = QStringLiteral("V2");

// A missing or null score stays null, which is different from a confidence of 0. A value of
// another type throws, and since the import calls this inside its transaction, the error ends the
// import.
QVariant score(const ordered_json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return QVariant();
    if (!it->is_number())
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: „%1“ ist keine Zahl.").arg(QLatin1String(key)));
    return it->get<double>();
}

// An item that gives no level is placed on level 1; a level of another type than number throws.
qint64 level(const ordered_json& item)
{
    const auto it = item.find("level");
    if (it == item.end() || it->is_null())
        return 1;
    if (!it->is_number())
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: „level“ ist keine Zahl."));
    // The cast cuts off decimals instead of rounding: 2.9 becomes 2.
    return static_cast<qint64>(it->get<double>());
}

// Ties a classification system to the JSON keys its code, title and score are read from, so the
// import can treat the systems in one loop.
struct System {
    const char* code;
    const char* country;
    const char* edition;
    const char* codeKey;
    const char* titleKey;
    const char* scoreKey; // null: the source system, no confidence
};

// The codes must be in upper case, because classificationQuery raises the requested system to
// upper case before comparing. They are also part of the reference ids, so a changed code would
// leave the stored references under the old ids.
const System systems[] = {
    {"OENORM", "AT", "B 1801-1:2022", "oenormCode", "oenormTitle", nullptr},
    {"DIN", "DE", "DIN 276:2018", "dinCode", "dinTitle", "scoreDin"},
    {"BKP", "CH", "BKP 2017", "bkpCode", "bkpTitle", "scoreBkp"},
};

} // namespace

// Writes each item before its references, which carry its id. Items that are stored but absent
// from the list are not touched and keep their active flag. Everything, including the version
// markers, goes into one transaction.
void CostControllingRepository::importMasterClassification(const ordered_json& items)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Counts accepted items only and serves as their sort order: five entries of which one has
        // no id get the places 0 to 3, and the stored row count is 4.
        qint64 position = 0;
        for (const ordered_json& item : items) {
            if (!item.is_object())
                continue;
            const QString zarnId = ZarnJson::readText(item, "zarnId", {}, ZarnJson::Mode::record);
            // Without an id there is no key for the upsert. The entry is passed over and takes up
            // no place in the sort order.
            if (zarnId.isEmpty())
                continue;
            const QString parent = ZarnJson::readText(item, "parentZarnId", {}, ZarnJson::Mode::record);
            // Used twice: unchanged as the item's mapping status, and in lower case as the mapping
            // type of its references.
            const QString status = ZarnJson::readText(item, "status", {}, ZarnJson::Mode::record);
            // An upsert, not INSERT OR REPLACE: a replace deletes the row and its cascades take
            // references, prices and project cost structure with it.
            tx.execute(
                QStringLiteral(
                    "INSERT INTO zarn_cost_items (zarn_id, parent_zarn_id, name, unit, level, sort_order, active, "
                    "legacy_id, object_type, mapping_status, mapping_note, master_version) "
                    "VALUES (?, ?, ?, '', ?, ?, 1, ?, ?, ?, ?, ?) "
                    "ON CONFLICT(zarn_id) DO UPDATE SET parent_zarn_id = excluded.parent_zarn_id, "
                    "name = excluded.name, unit = excluded.unit, level = excluded.level, "
                    "sort_order = excluded.sort_order, active = 1, legacy_id = excluded.legacy_id, "
                    "object_type = excluded.object_type, mapping_status = excluded.mapping_status, "
                    "mapping_note = excluded.mapping_note, master_version = excluded.master_version"),
                {zarnId, parent.isEmpty() ? QVariant() : QVariant(parent),
                 ZarnJson::readText(item, "name", {}, ZarnJson::Mode::record), level(item), position,
                 ZarnJson::readText(item, "legacyId", {}, ZarnJson::Mode::record),
                 ZarnJson::readText(item, "objectType", {}, ZarnJson::Mode::record), status,
                 ZarnJson::readText(item, "note", {}, ZarnJson::Mode::record), masterVersion});
            for (const System& system : systems) {
                // The code becomes part of the reference's id and is what the listing groups by,
                // so surrounding blanks are removed first. A code made of blanks alone counts as
                // missing.
                const QString code = ZarnJson::readText(item, system.codeKey, {}, ZarnJson::Mode::record).trimmed();
                if (code.isEmpty())
                    continue;
                const QString systemCode = QString::fromLatin1(system.code);
                // The system without a score key is 'source' whatever the status says. For the
                // others an empty status gives 'proposal', and a status such as 'Checked' gives
                // 'checked'.
                const QString mappingType = !system.scoreKey   ? QStringLiteral("source")
                                            : status.isEmpty() ? QStringLiteral("proposal")
                                                               : status.toLower();
                // The id consists of item, system and code, so importing the same list again
                // overwrites the references instead of doubling them. Their confidence stays null
                // for the source system.
                tx.execute(
                    QStringLiteral("INSERT OR REPLACE INTO cost_classification_refs (id, zarn_id, system, "
                                   "country_code, code, title, edition, mapping_type, mapping_confidence, source) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {zarnId + QLatin1Char('-') + systemCode + QLatin1Char('-') + code, zarnId, systemCode,
                     QString::fromLatin1(system.country), code,
                     ZarnJson::readText(item, system.titleKey, {}, ZarnJson::Mode::record),
                     QString::fromLatin1(system.edition), mappingType,
                     system.scoreKey ? score(item, system.scoreKey) : QVariant(),
                     QStringLiteral("ZARNOVA Masterklassifikation V2")});
            }
            ++position;
        }
        // Written after the items in the same transaction, so the version is not recorded for an
        // import that broke off with an error.
        const QList<std::pair<QString, QString>> markers = {
            {QStringLiteral("master_classification_version"), masterVersion},
            {QStringLiteral("master_classification_rows"), QString::number(position)},
            {QStringLiteral("master_classification_imported_at"), ZarnClock::nowUtc().toIso8601()},
        };
        for (const auto& [key, value] : markers)
            tx.execute(QStringLiteral("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)"), {key, value});
    });
}

// Uses the same active condition as the listing queries, so items that are switched off do not
// count here either.
qint64 CostControllingRepository::costItemCount()
{
    return m_database.database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM zarn_cost_items WHERE active = 1"))
        .toLongLong();
}

// Returns the version marker the import writes as part of its last step, or nothing when none is
// stored.
std::optional<QString> CostControllingRepository::metadataValue()
{
    const QVariant value = m_database.database().scalar(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = 'master_classification_version'"));
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

namespace {

// The queries using this must name zarn_cost_items i. Its column names must be known to
// ControllingRow::keyOf and lie before budgetKey, or controllingRows throws. classificationQuery
// repeats the names in an outer SELECT, so a new column has to be added there as well.
const QString listingColumns =
    QStringLiteral("i.zarn_id, i.parent_zarn_id, i.name, i.unit, i.level, i.sort_order, i.legacy_id, i.object_type, "
                   "i.mapping_status, i.mapping_note, i.master_version");

// Asks for the listing by the items' own ids instead of by the codes of a reference system.
const QString ownSystem = QStringLiteral("ZARNOVA");

// The cost position ids the figure reads meet, each numbered once in the order first met, so a
// position's figures are found by its number instead of by its text in every sum.
struct Ids {
    // The deciding table: two ids are the same when their texts are equal, in whatever form they
    // were stored.
    QHash<QString, qsizetype> numbers;
    // A shortcut to the same numbers by the UTF-8 bytes of a text column. Ids that came in another
    // form are missing here and are found through numbers.
    QHash<QByteArray, qsizetype> byBytes;
    // The way back from number to text; the number is the index.
    QStringList texts;
    // The bytes each number was first found by, one after another in `firstBytes` (place and
    // length; no length for one only found by its text), and the number found last: the
    // statements mostly meet the ids in one order, by id, so the number after the last one, or
    // the last one again, is tried before the hash, and compared next to the one before.
    std::string firstBytes;
    // Indexed by number. It can be shorter than texts when the last ids were met by text alone, so
    // findStored checks the bounds.
    std::vector<std::pair<size_t, qsizetype>> firstAt;
    // Mutable because findStored is const and still notes its hit; even a lookup on a const Ids
    // therefore writes to it.
    mutable qsizetype last = -1;

    // The new number is the size of texts before appending, so numbers run 0, 1, 2 without gaps
    // and can index the vectors of Sums and Figures. The insert and the append must stay together.
    qsizetype of(const QString& id)
    {
        const auto it = numbers.constFind(id);
        if (it != numbers.constEnd())
            return *it;
        numbers.insert(id, texts.size());
        texts.append(id);
        return texts.size() - 1;
    }
    // The id in a statement's column: a stored text is looked up by its bytes first, so a known
    // id costs no string; anything else, and every id met for the first time, by its text.
    qsizetype of(const ZarnRowView& row, int column)
    {
        // An id stored as a number goes by its text, so it shares the number of an equal id that
        // is stored as text.
        if (row.storageClass(column) != SQLITE_TEXT)
            return of(row.text(column));
        const QByteArray bytes = row.utf8(column);
        if (const std::optional<qsizetype> number = findStored(bytes))
            return *number;
        const qsizetype number = of(row.text(column));
        // The constructor with pointer and length copies the bytes. The key must own them, since
        // SQLite keeps a column's memory only until the statement moves on.
        byBytes.insert(QByteArray(bytes.constData(), bytes.size()), number);
        // Fills the gap for ids that were numbered by text alone. Their length of -1 matches no
        // real length, so findStored cannot take them for a hit.
        firstAt.resize(size_t(texts.size()), {0, -1});
        // Keeps the bytes found first for this number; later ones are still found through byBytes.
        if (firstAt[size_t(number)].second < 0) {
            firstAt[size_t(number)] = {firstBytes.size(), bytes.size()};
            firstBytes.append(bytes.constData(), size_t(bytes.size()));
        }
        return last = number;
    }
    // Looks up without numbering a new id, which controllingRows relies on: its vectors are sized
    // for the ids known after readFigures.
    std::optional<qsizetype> find(const QString& id) const
    {
        const auto it = numbers.constFind(id);
        return it == numbers.constEnd() ? std::nullopt : std::optional<qsizetype>(*it);
    }
    // The id of a stored text by its bytes; none also for one only met in other forms.
    std::optional<qsizetype> findStored(const QByteArray& text) const
    {
        // After number 4, a statement sorted by id is expected to bring 5 next, and a repeated id
        // brings 4 again. At the start last is -1, so the guesses are 0 and -1, and the second is
        // skipped.
        for (const qsizetype guess : {last + 1, last}) {
            if (guess < 0 || size_t(guess) >= firstAt.size())
                continue;
            const auto [place, length] = firstAt[size_t(guess)];
            // The length is compared first, so memcmp never reads past the stored bytes of this
            // id.
            if (length == text.size() && std::memcmp(firstBytes.data() + place, text.constData(), size_t(length)) == 0)
                return last = guess;
        }
        // When the guesses fail the hash decides. A miss leaves last as it was, so the next guess
        // still starts from the last id found.
        const auto it = byBytes.constFind(text);
        if (it == byBytes.constEnd())
            return std::nullopt;
        return last = *it;
    }
};

// Sums per cost position number in the order the ids first came, so appended rows keep that
// order; added as decimals.
struct Sums {
    // An empty entry means that the source had no row for the position, which is not the same as a
    // sum of 0: only the empty one lets setFigures fall back to the kept figure.
    std::vector<std::optional<ZarnDecimal>> amounts;
    // Each number stands here once, added with its first amount.
    std::vector<qsizetype> order;

    void add(qsizetype id, const ZarnDecimal& amount)
    {
        // Numbers are given across all sources, so a position's number can lie far beyond what
        // this sum has seen. The entries in between stay empty.
        if (amounts.size() <= size_t(id))
            amounts.resize(size_t(id) + 1);
        std::optional<ZarnDecimal>& sum = amounts[size_t(id)];
        if (sum) {
            *sum += amount;
        } else {
            sum = amount;
            order.push_back(id);
        }
    }
    void add(qsizetype id, double amount) { add(id, ZarnDecimal::fromDouble(amount)); }
    // Takes an absent id as well, so setFigures can ask without checking. A number beyond the end
    // belongs to an id this source did not have.
    std::optional<ZarnDecimal> get(std::optional<qsizetype> id) const
    {
        if (!id || size_t(*id) >= amounts.size())
            return std::nullopt;
        return amounts[size_t(*id)];
    }
};

// The figures kept for a position in project_cost_control.
struct Kept {
    // readFigures fills these by place from its SELECT, so the order of the members must match the
    // order of the columns there.
    double budget = 0, calculation = 0, award = 0, contract = 0, approved = 0, open = 0, provision = 0, checked = 0,
           paid = 0, remaining = 0, progress = 0;
    QString status, comment;
};

// The vectors share the numbers of ids but grow only as far as their own highest number, so
// readers have to check the size before indexing.
struct Figures {
    Ids ids;
    Sums calculation, lv, award, contract, approved, open, daywork, checked, paid;
    std::vector<qint64> lvCount;
    std::vector<std::optional<Kept>> kept;
    // The positions with kept figures in the order read, so controllingRows can append those that
    // have no live amounts at all.
    std::vector<qsizetype> keptOrder;

    // Growing fills the gap with default values, a count of 0 or no kept figures. A second value
    // for the same number replaces the first.
    template <class T> static void put(std::vector<T>& by, qsizetype id, T value)
    {
        if (by.size() <= size_t(id))
            by.resize(size_t(id) + 1);
        by[size_t(id)] = std::move(value);
    }
};

// The statement must give the id in the first column and the amount in the second. New ids are
// numbered as the rows arrive, so the order of the calls in readFigures decides the numbers.
Sums grouped(ZarnConnection& db, Ids& ids, const QString& sql, const QVariantList& args)
{
    Sums sums;
    db.forEach(sql, args, [&](const ZarnRowView& row) { sums.add(ids.of(row, 0), row.real(1)); });
    return sums;
}

// An item's share of its invoice's approved credit: in proportion to its amount, or all of it on
// the first item when the invoice's items sum to 0.
ZarnDecimal creditShare(const ZarnDecimal& amount, const ZarnDecimal& credit, const ZarnDecimal& itemTotal,
                        bool firstItem)
{
    // The credit is zero here, so the item's share is zero too, whatever the amounts are.
    if (credit.isZero())
        return credit;
    // Nothing can be divided in proportion to a total of 0. Giving the whole credit to one item
    // keeps the shares adding up to the credit.
    if (itemTotal.isZero())
        return firstItem ? credit : ZarnDecimal();
    // An item of 300 in an invoice of 1200 with a credit of 100 bears 100 * 300 / 1200 = 25.
    // Multiplying first leaves the division as the last step.
    return credit * amount / itemTotal;
}

// Reads the kept figures first and then each live source with one statement. Calculation, LV,
// award, contract, change orders and daywork are grouped in SQL, while the invoice amounts are
// worked out per item at the end. The sources are kept apart here; setFigures decides which of
// them counts.
Figures readFigures(ZarnConnection& db, const QString& projectId)
{
    Figures f;
    // Holds the status of the row before for repeatedText, so equal ones can share their text.
    QString keptStatus;
    db.forEach(QStringLiteral("SELECT zarn_id, budget, cost_calculation, award_amount, contract_amount, "
                              "approved_changes, open_changes, provision, invoices_checked, paid, remaining_cost, "
                              "progress, status, comment FROM project_cost_control WHERE project_id = ?"),
               {projectId}, [&](const ZarnRowView& row) {
                   const qsizetype id = f.ids.of(row, 0);
                   Figures::put(
                       f.kept, id,
                       std::optional<Kept>(Kept{row.real(1), row.real(2), row.real(3), row.real(4), row.real(5),
                                                row.real(6), row.real(7), row.real(8), row.real(9), row.real(10),
                                                row.real(11), row.repeatedText(12, keptStatus), row.text(13)}));
                   f.keptOrder.push_back(id);
               });
    // Only the highest fixed revision counts. Without one the inner SELECT gives null, no row
    // matches, and setFigures shows the kept calculation instead.
    f.calculation =
        grouped(db, f.ids,
                QStringLiteral("SELECT zarn_id, zarn_dsum(COALESCE(total_price, 0)) FROM calculation_snapshot_items "
                               "WHERE snapshot_id = (SELECT id FROM calculation_snapshots WHERE project_id = ? "
                               "AND status = 'fixed' ORDER BY revision_no DESC LIMIT 1) "
                               "GROUP BY zarn_id ORDER BY zarn_id"),
                {projectId});
    // A stored calculation total goes before quantity times unit price: a position without one,
    // with 4 at 25, counts as 100. Eventual and alternative positions are left out, unlike in
    // syncLvCalculationsToProject, and a missing kind counts as normal.
    db.forEach(QStringLiteral("SELECT n.zarn_id, zarn_dsum(COALESCE(n.calculation_total, COALESCE(n.quantity, 0) * "
                              "COALESCE(n.calculation_unit_price, 0))), COUNT(*) FROM ava_lv_nodes n "
                              "JOIN ava_tenders t ON t.id = n.tender_id WHERE t.project_id = ? "
                              "AND n.node_type = 'position' AND n.zarn_id IS NOT NULL AND TRIM(n.zarn_id) <> '' "
                              "AND COALESCE(n.position_kind, 'normal') NOT IN ('eventual', 'alternative') "
                              "GROUP BY n.zarn_id ORDER BY n.zarn_id"),
               {projectId}, [&](const ZarnRowView& row) {
                   const qsizetype id = f.ids.of(row, 0);
                   f.lv.add(id, row.real(1));
                   Figures::put(f.lvCount, id, row.int64(2));
               });
    // Awards carry no project here, so the project is reached through the tender they belong to.
    f.award = grouped(db, f.ids,
                      QStringLiteral("SELECT ai.zarn_id, zarn_dsum(ai.total_price) FROM ava_award_items ai "
                                     "JOIN ava_awards a ON a.id = ai.award_id JOIN ava_tenders t ON t.id = a.tender_id "
                                     "WHERE t.project_id = ? AND ai.zarn_id IS NOT NULL AND TRIM(ai.zarn_id) <> '' "
                                     "GROUP BY ai.zarn_id ORDER BY ai.zarn_id"),
                      {projectId});
    // Cancelled contracts are left out. A position found in no other contract then has no live sum
    // and falls back to its kept contract amount.
    f.contract = grouped(db, f.ids,
                         QStringLiteral("SELECT ci.zarn_id, zarn_dsum(ci.total_price) FROM ava_contract_items ci "
                                        "JOIN ava_contracts c ON c.id = ci.contract_id WHERE c.project_id = ? "
                                        "AND c.status <> 'cancelled' AND ci.zarn_id IS NOT NULL "
                                        "AND TRIM(ci.zarn_id) <> '' GROUP BY ci.zarn_id ORDER BY ci.zarn_id"),
                         {projectId});
    // There is one row for each position and status. Every status other than approved and rejected
    // goes to open, so 200 and 300 in two such statuses make 500 open.
    db.forEach(QStringLiteral("SELECT i.zarn_id, o.status, zarn_dsum(i.amount) FROM ava_change_order_items i "
                              "JOIN ava_change_orders o ON o.id = i.change_order_id WHERE o.project_id = ? "
                              "AND o.status <> 'rejected' AND i.zarn_id IS NOT NULL "
                              "GROUP BY i.zarn_id, o.status ORDER BY i.zarn_id, o.status"),
               {projectId}, [&](const ZarnRowView& row) {
                   (row.text(1) == QLatin1String("approved") ? f.approved : f.open).add(f.ids.of(row, 0), row.real(2));
               });
    // Counts daywork of every status but rejected. There is no kept figure to fall back to, so
    // setFigures takes 0 for a position without any.
    f.daywork = grouped(db, f.ids,
                        QStringLiteral("SELECT i.zarn_id, zarn_dsum(i.amount) FROM ava_daywork_items i "
                                       "JOIN ava_dayworks d ON d.id = i.daywork_id WHERE d.project_id = ? "
                                       "AND d.status <> 'rejected' AND i.zarn_id IS NOT NULL "
                                       "GROUP BY i.zarn_id ORDER BY i.zarn_id"),
                        {projectId});
    // Per item, not summed in SQL: the paid share depends on each invoice's payments and credits.
    // The items of the released invoices are read once in their order; each invoice's item total and
    // first item come from the same rows (also those without a cost position), its approved credits
    // from their own small query.
    struct Credit {
        // The net part reduces the items' checked amounts, the gross part the payable and paid
        // amounts that the paid share is worked out from.
        double net = 0, gross = 0;
    };
    // Covers the approved credits of every project, since the statement has no project condition.
    // Only those of the invoices read below are looked up.
    QHash<QString, Credit> credits;
    db.forEach(QStringLiteral("SELECT invoice_id, zarn_dsum(net_amount), zarn_dsum(gross_amount) "
                              "FROM ava_invoice_credit_notes WHERE status = 'approved' GROUP BY invoice_id"),
               {}, [&](const ZarnRowView& row) {
                   credits.insert(row.text(0), {row.real(1), row.real(2)});
               });
    // The total also takes in items without a cost position, so that each item's credit share
    // relates to the whole invoice.
    struct Invoice {
        ZarnDecimal total;
        qint64 firstItem = 0;
        Credit credit;
    };
    // The position by its number, taken from the column's bytes: no text per item.
    struct Item {
        // Holds what the second pass needs, as the shares cannot be worked out before the
        // invoice's last item has been read.
        qint64 rowid;
        qsizetype invoice;
        std::optional<qsizetype> zarnId;
        double amount, paidAmount, payableGross;
        QString status;
    };
    QHash<QString, qsizetype> invoiceIndex;
    QList<Invoice> invoices;
    std::vector<Item> items;
    QString status;
    // An invoice's items mostly follow each other: its id is looked up when it changes.
    QString invoiceId;
    // The -1 forces a lookup for the first row, when invoiceId is still empty.
    qsizetype invoiceAt = -1;
    db.forEach(QStringLiteral("SELECT it.rowid, it.invoice_id, it.zarn_id, it.amount, v.status, v.paid_amount, "
                              "v.payable_gross FROM ava_invoice_items it JOIN ava_invoices v ON v.id = it.invoice_id "
                              "WHERE v.project_id = ? AND v.status IN (%1) ORDER BY it.rowid")
                   .arg(InvoiceStatus::releasedSqlList()),
               {projectId}, [&](const ZarnRowView& row) {
                   const qint64 rowid = row.int64(0);
                   if (invoiceAt < 0 || !row.textEquals(1, invoiceId)) {
                       invoiceId = row.text(1);
                       // An invoice whose items are interrupted by another's is found again here
                       // and keeps its total and first item.
                       auto at = invoiceIndex.constFind(invoiceId);
                       if (at == invoiceIndex.cend()) {
                           // The index is the size before appending, so both lines have to stay
                           // together. An invoice without approved credits gets a Credit of zeros.
                           at = invoiceIndex.insert(invoiceId, invoices.size());
                           invoices.append({ZarnDecimal(), rowid, credits.value(invoiceId)});
                       }
                       invoiceAt = *at;
                   }
                   // Taken after a possible append, since appending can move the list's elements
                   // and would leave an earlier reference dangling.
                   Invoice& invoice = invoices[invoiceAt];
                   // As zarn_dsum adds them: whole numbers as such, the rest as decimals of the double.
                   invoice.total += row.storageClass(3) == SQLITE_INTEGER ? ZarnDecimal::fromInt(row.int64(3))
                                                                          : ZarnDecimal::fromDouble(row.real(3));
                   invoice.firstItem = std::min(invoice.firstItem, rowid);
                   // Numbered in the order of the items, as the sums below first add them.
                   const std::optional<qsizetype> zarnId =
                       row.isNull(2) ? std::nullopt : std::optional<qsizetype>(f.ids.of(row, 2));
                   items.push_back(
                       {rowid, invoiceAt, zarnId, row.real(3), row.real(5), row.real(6), row.repeatedText(4, status)});
               });
    const ZarnDecimal zero;
    // A second pass, because the credit shares need the complete invoice totals.
    for (const Item& item : items) {
        // Such an item has already counted in its invoice's total but belongs to no position, so
        // its amount appears in no figure.
        if (!item.zarnId)
            continue;
        const Invoice& invoice = invoices[item.invoice];
        const Credit& credit = invoice.credit;
        const ZarnDecimal creditGross = ZarnDecimal::fromDouble(credit.gross);
        const ZarnDecimal amount = ZarnDecimal::fromDouble(item.amount);
        // The total as the statement gave it, a double.
        const ZarnDecimal checked =
            amount - creditShare(amount, ZarnDecimal::fromDouble(credit.net),
                                 ZarnDecimal::fromDouble(invoice.total.toDouble()), item.rowid == invoice.firstItem);
        ZarnDecimal paid;
        // A paid invoice counts its items in full, without looking at the paid amount stored with
        // it.
        if (item.status == QLatin1String("paid")) {
            paid = checked;
        } else {
            // Example: payable 1190, credit 190 and paid 690 give a base of 1000 and a share of
            // (690 - 190) / 1000 = 0.5, so an item checked at 400 counts 200 as paid.
            const ZarnDecimal base = ZarnDecimal::fromDouble(item.payableGross) - creditGross;
            // Without a positive base nothing counts as paid, which also avoids dividing by zero.
            // The clamp keeps the share between 0 and 1 when less than the credit or more than the
            // payable amount was paid.
            if (zero < base)
                paid = checked * ZarnDecimal::clamp((ZarnDecimal::fromDouble(item.paidAmount) - creditGross) / base,
                                                    zero, ZarnDecimal::fromInt(1));
        }
        // Both sums are added even when they are 0. A position with a released invoice thus shows
        // its live paid amount of 0 and not an older kept one.
        f.checked.add(*item.zarnId, checked);
        f.paid.add(*item.zarnId, paid);
    }
    return f;
}

// The figures of one position (none: a position without figures). A kept figure
// shown as it is stays a double: its shortest digits would give back the same double.
void setFigures(ControllingRow& row, std::optional<qsizetype> id, const Figures& f)
{
    // Null when the position has no number, when its number lies beyond the vector, or when no row
    // was kept for it. The pointer refers into f, which has to outlive it.
    const Kept* kept = id && size_t(*id) < f.kept.size() && f.kept[size_t(*id)] ? &*f.kept[size_t(*id)] : nullptr;
    const auto keptDouble = [&](double Kept::*figure) { return kept ? kept->*figure : 0.0; };
    const auto keptValue = [&](double Kept::*figure) {
        return kept ? ZarnDecimal::fromDouble(kept->*figure) : ZarnDecimal();
    };
    // A live sum replaces the kept figure even if it is 0; the kept one shows only where the
    // source had no row for the position.
    const auto liveOrKept = [&](const Sums& live, double Kept::*figure) {
        return live.get(id).value_or(keptValue(figure));
    };
    const auto liveOrKeptDouble = [&](const Sums& live, double Kept::*figure) {
        const std::optional<ZarnDecimal> sum = live.get(id);
        return sum ? sum->toDouble() : keptDouble(figure);
    };
    const ZarnDecimal budget = keptValue(&Kept::budget);
    const ZarnDecimal contract = liveOrKept(f.contract, &Kept::contract);
    const ZarnDecimal approved = liveOrKept(f.approved, &Kept::approved);
    const ZarnDecimal open = liveOrKept(f.open, &Kept::open);
    const ZarnDecimal daywork = f.daywork.get(id).value_or(ZarnDecimal());
    const ZarnDecimal provision = keptValue(&Kept::provision);
    const ZarnDecimal remaining = keptValue(&Kept::remaining);
    // Contract 1000, approved 50, open 30, daywork 20, provision 100 and remaining 0 give a
    // forecast of 1200. Against a budget of 1000 the variance is 200, or 20 percent. Calculation,
    // award and invoices are shown but do not enter the forecast.
    const ZarnDecimal forecast = contract + approved + open + daywork + provision + remaining;
    const ZarnDecimal variance = forecast - budget;
    // The vector ends at the highest number that has LV positions, so a number beyond it means
    // none.
    const qint64 lvCount = id && size_t(*id) < f.lvCount.size() ? f.lvCount[size_t(*id)] : 0;
    row.budget = keptDouble(&Kept::budget);
    row.costCalculation = liveOrKeptDouble(f.calculation, &Kept::calculation);
    row.lvAmount = f.lv.get(id).value_or(ZarnDecimal()).toDouble();
    row.lvPositionCount = lvCount;
    row.awardAmount = liveOrKeptDouble(f.award, &Kept::award);
    row.contractAmount = contract.toDouble();
    row.approvedChanges = approved.toDouble();
    row.openChanges = open.toDouble();
    row.dayworkAmount = daywork.toDouble();
    row.provision = keptDouble(&Kept::provision);
    row.invoicesChecked = liveOrKeptDouble(f.checked, &Kept::checked);
    row.paid = liveOrKeptDouble(f.paid, &Kept::paid);
    row.remainingCost = keptDouble(&Kept::remaining);
    row.forecast = forecast.toDouble();
    row.variance = variance.toDouble();
    // Without a budget there is nothing to relate the variance to, so the percentage is 0 although
    // the variance itself may not be.
    row.variancePct = budget.isZero() ? 0.0 : (variance / budget * ZarnDecimal::fromInt(100)).toDouble();
    row.progress = keptDouble(&Kept::progress);
    // Without kept figures the row keeps the status and comment it was created with.
    if (kept) {
        row.status = kept->status;
        row.comment = kept->comment;
    }
}

} // namespace

// Adds only the active items the project does not have yet, so it can run before each listing. A
// row that exists is left alone even if it was switched off or given its own title, because the
// check looks at project and item, not at the active flag.
void CostControllingRepository::ensureProjectCostStructure(const QString& projectId)
{
    const QString now = ZarnClock::nowUtc().toIso8601();
    m_database.database().execute(
        QStringLiteral("INSERT INTO project_cost_structure (project_id, zarn_id, active, custom_code, custom_title, "
                       "sort_order, note, created_at, updated_at) "
                       "SELECT ?, i.zarn_id, 1, '', '', i.sort_order, '', ?, ? FROM zarn_cost_items i "
                       "WHERE i.active = 1 AND NOT EXISTS (SELECT 1 FROM project_cost_structure p "
                       "WHERE p.project_id = ? AND p.zarn_id = i.zarn_id) "
                       // A project without a row (an unknown id) gets no structure rather than a
                       // foreign key failure.
                       "AND EXISTS (SELECT 1 FROM projects WHERE id = ?)"),
        {projectId, now, now, projectId, projectId});
}

namespace {

// The numbered parameters in sql refer to places in args, counted from 1, so the two have to be
// built together.
struct Query {
    QString sql;
    QVariantList args;
};

// The statement of classificationRows.
Query classificationQuery(int limit, const QString& search, const QString& system)
{
    const QString code = system.toUpper();
    const QString term = search.trimmed();
    const QString pattern = sqlContainsPattern(term);
    // The own system needs no reference to list an item, so items without a code in any other
    // system appear here as well.
    if (code == ownSystem) {
        // The item matches by its own id and name or by the code or title of any of its references.
        QString condition = QStringLiteral("i.active = 1");
        QVariantList args;
        // With a search the pattern is ?1 and the limit ?2; without one the limit is ?1. That is
        // why the limit's number is taken from the size of args after it has been added.
        if (!term.isEmpty()) {
            condition += QStringLiteral(
                " AND (i.zarn_id LIKE ?1 ESCAPE '\\' OR i.name LIKE ?1 ESCAPE '\\' OR EXISTS (SELECT 1 FROM "
                "cost_classification_refs r WHERE r.zarn_id = i.zarn_id AND (r.code LIKE ?1 ESCAPE '\\' OR "
                "r.title LIKE ?1 ESCAPE '\\')))");
            args << pattern;
        }
        args << limit;
        return {QStringLiteral("SELECT %1, i.zarn_id AS display_code, i.name AS display_title, NULL AS mapping_type, "
                               "NULL AS mapping_confidence FROM zarn_cost_items i WHERE %2 "
                               "ORDER BY i.sort_order, i.zarn_id LIMIT ?%3")
                    .arg(listingColumns, condition, QString::number(args.size())),
                args};
    }
    // The inner join in the statement below leaves out items without a code in the requested
    // system. An unknown system therefore gives an empty listing and no error.
    QString condition = QStringLiteral("i.active = 1 AND r.system = ?1");
    QVariantList args{code};
    if (!term.isEmpty()) {
        condition += QStringLiteral(" AND (i.zarn_id LIKE ?2 ESCAPE '\\' OR i.name LIKE ?2 ESCAPE '\\' "
                                    "OR r.code LIKE ?2 ESCAPE '\\' OR r.title LIKE ?2 ESCAPE '\\')");
        args << pattern;
    }
    args << limit;
    // The statement uses the condition and the limit twice, in the inner choice of codes and
    // outside it. Numbered parameters let both places share one bound value.
    const QString limitParameter = QStringLiteral("?") + QString::number(args.size());
    // One item per code: the best-scored mapping, then the master order. The first codes in order
    // come first (along the system's code index), so only their mappings are ranked.
    return {
        QStringLiteral("SELECT zarn_id, parent_zarn_id, name, unit, level, sort_order, legacy_id, object_type, "
                       "mapping_status, mapping_note, master_version, display_code, display_title, mapping_type, "
                       "mapping_confidence FROM (SELECT %1, r.code AS display_code, "
                       "CASE WHEN COALESCE(r.title, '') <> '' THEN r.title ELSE i.name END AS display_title, "
                       "r.mapping_type AS mapping_type, r.mapping_confidence AS mapping_confidence, "
                       "ROW_NUMBER() OVER (PARTITION BY r.code ORDER BY COALESCE(r.mapping_confidence, 0) DESC, "
                       "i.sort_order, i.zarn_id) AS pick FROM zarn_cost_items i "
                       "JOIN cost_classification_refs r ON r.zarn_id = i.zarn_id WHERE %2 AND r.code IN ("
                       "SELECT r.code FROM cost_classification_refs r JOIN zarn_cost_items i ON i.zarn_id = r.zarn_id "
                       "WHERE %2 GROUP BY r.code ORDER BY r.code LIMIT %3)) "
                       "WHERE pick = 1 ORDER BY display_code, sort_order, zarn_id LIMIT %3")
            .arg(listingColumns, condition, limitParameter),
        args};
}

} // namespace

// The search and the system name are cleaned up in classificationQuery, so callers can pass them
// as typed, with blanks or in lower case.
ZarnRows CostControllingRepository::classificationRows(int limit, const QString& search, const QString& system)
{
    const Query query = classificationQuery(limit, search, system);
    return m_database.database().rawQuery(query.sql, query.args);
}

// Returns the listing with its figures, followed by the positions that have figures but are not in
// it, whether the search or the limit left them out or the master list does not know them. Those
// are marked with listed = false, so a caller must expect more rows than the limit.
ControllingRows CostControllingRepository::controllingRows(int limit, const QString& projectId, const QString& system,
                                                           const QString& search)
{
    using Key = ControllingRow::Key;
    // This writes to the database, although the method otherwise only reads.
    ensureProjectCostStructure(projectId);
    ZarnConnection& db = m_database.database();
    // Read before the listing, so that its rows can be matched to ids that already have their
    // numbers.
    const Figures figures = readFigures(db, projectId);

    ControllingRows rows;
    // The size is final: from here on ids are looked up but never numbered anew.
    std::vector<bool> listed(size_t(figures.ids.texts.size()), false);
    const Query query = classificationQuery(limit, search, system);
    std::vector<Key> keys;
    // Texts share their data where they repeat: a column's with the row before, the display code
    // and title with the position's own id and name they mostly are.
    std::vector<QString> previous;
    int idColumn = -1;
    int nameColumn = -1;
    db.forEach(query.sql, query.args, [&](const ZarnRowView& view) {
        // The columns are matched to keys once, on the first row; an empty listing never gets
        // here.
        if (keys.empty()) {
            for (int column = 0; column < view.columnCount(); ++column) {
                const std::optional<Key> key = ControllingRow::keyOf(QString::fromUtf8(view.name(column)));
                // Only the master data keys that stand before budgetKey may come from the listing,
                // as setFigures supplies the rest. This relies on the order of the keys in
                // ControllingRow.
                if (!key || *key >= ControllingRow::budgetKey)
                    throw ZarnError(QStringLiteral("Die Spalte „%1“ gehört zu keiner Controllingzeile.")
                                        .arg(QString::fromUtf8(view.name(column))));
                if (*key == ControllingRow::zarnIdKey && idColumn < 0)
                    idColumn = column;
                if (*key == ControllingRow::nameKey && nameColumn < 0)
                    nameColumn = column;
                keys.push_back(*key);
            }
            previous.resize(keys.size());
        }
        // A known id's text is the one read with the figures.
        std::optional<qsizetype> id;
        // Finds the number by the stored bytes, without making a string. An id without figures
        // stays without a number.
        if (idColumn >= 0 && view.storageClass(idColumn) == SQLITE_TEXT)
            id = figures.ids.findStored(view.utf8(idColumn));
        ControllingRow row;
        const auto text = [&](int column) { return view.repeatedText(column, previous[size_t(column)]); };
        const auto optText = [&](int column) {
            return view.isNull(column) ? std::nullopt : std::optional<QString>(text(column));
        };
        // The display code or title: the text of the id or name column when its bytes are the same.
        const auto shared = [&](int column, int source, const QString& sourceText) {
            // The source column must stand before this one, since its text is taken from the row
            // being filled. In the own system's listing the display code is the id itself, so both
            // share one text.
            if (source >= 0 && source < column && view.storageClass(source) == SQLITE_TEXT &&
                view.storageClass(column) == SQLITE_TEXT && view.utf8(column) == view.utf8(source))
                return sourceText;
            return text(column);
        };
        for (int column = 0; column < int(keys.size()); ++column) {
            switch (keys[size_t(column)]) {
            case ControllingRow::zarnIdKey:
                // A position with figures reuses the text held in figures instead of making
                // another copy for its row.
                row.zarnId = column == idColumn && id ? figures.ids.texts[*id] : text(column);
                break;
            case ControllingRow::parentZarnIdKey:
                row.parentZarnId = optText(column);
                break;
            case ControllingRow::nameKey:
                row.name = text(column);
                break;
            case ControllingRow::unitKey:
                row.unit = text(column);
                break;
            case ControllingRow::levelKey:
                row.level = view.int64(column);
                break;
            case ControllingRow::sortOrderKey:
                row.sortOrder = view.int64(column);
                break;
            case ControllingRow::legacyIdKey:
                row.legacyId = text(column);
                break;
            case ControllingRow::objectTypeKey:
                row.objectType = text(column);
                break;
            case ControllingRow::mappingStatusKey:
                row.mappingStatus = text(column);
                break;
            case ControllingRow::mappingNoteKey:
                row.mappingNote = text(column);
                break;
            case ControllingRow::masterVersionKey:
                row.masterVersion = text(column);
                break;
            case ControllingRow::displayCodeKey:
                row.displayCode = shared(column, idColumn, row.zarnId);
                break;
            case ControllingRow::displayTitleKey:
                row.displayTitle = shared(column, nameColumn, row.name);
                break;
            case ControllingRow::mappingTypeKey:
                row.mappingType = optText(column);
                break;
            case ControllingRow::mappingConfidenceKey:
                row.mappingConfidence = view.isNull(column) ? std::nullopt : std::optional<double>(view.real(column));
                break;
            default:
                break;
            }
        }
        // An id stored in another form than text, or met under other bytes, is found by its text
        // here. One that is still unknown has no figures.
        if (!id)
            id = figures.ids.find(row.zarnId);
        if (id)
            listed[size_t(*id)] = true;
        setFigures(row, id, figures);
        rows.append(std::move(row));
    });

    // Collected in the order of the sources below, so positions with a calculation come before
    // those that only have, say, an invoice, and positions with nothing but kept figures come
    // last.
    std::vector<qsizetype> extra;
    for (const std::vector<qsizetype>* order :
         {&figures.calculation.order, &figures.lv.order, &figures.award.order, &figures.contract.order,
          &figures.approved.order, &figures.open.order, &figures.daywork.order, &figures.checked.order,
          &figures.paid.order, &figures.keptOrder}) {
        for (const qsizetype id : *order) {
            // An empty id names no position and is not shown. The listed flag also keeps a
            // position that occurs in several sources from being appended twice.
            if (figures.ids.texts[id].isEmpty() || listed[size_t(id)])
                continue;
            listed[size_t(id)] = true;
            extra.push_back(id);
        }
    }
    if (extra.empty())
        return rows;

    // Upper-cased as the listing does, so appended rows show the same system's codes.
    QVariantList args{system.toUpper()};
    QStringList marks;
    // The system was added to args first because its marker stands in the join, before those of
    // the ids. One marker is added per id, so both lists stay in step.
    for (const qsizetype id : extra) {
        args << figures.ids.texts[id];
        marks << QStringLiteral("?");
    }
    struct Known {
        QString name;
        qint64 level;
        std::optional<QString> code;
        QString title;
    };
    // Several references of the system: SQLite takes the bare columns from one of them.
    QHash<QString, Known> known;
    // The left join keeps items that have no reference in this system; their code is then null and
    // the id is shown instead. An id without any row here is not in the master list.
    db.forEach(QStringLiteral("SELECT i.zarn_id, i.name, i.level, r.code, r.title FROM zarn_cost_items i "
                              "LEFT JOIN cost_classification_refs r ON r.zarn_id = i.zarn_id AND r.system = ? "
                              "WHERE i.zarn_id IN (%1) GROUP BY i.zarn_id")
                   .arg(marks.join(QLatin1Char(','))),
               args, [&](const ZarnRowView& row) {
                   known.insert(row.text(0), {row.text(1), row.int64(2), row.optText(3), row.text(4)});
               });

    for (const qsizetype id : extra) {
        const QString& text = figures.ids.texts[id];
        ControllingRow row;
        // Tells the appended rows apart from those the listing gave.
        row.listed = false;
        row.zarnId = text;
        const auto it = known.constFind(text);
        // The id is not in the master list, so the id itself serves as the code, with a fixed
        // title and level 3.
        if (it == known.constEnd()) {
            row.displayCode = text;
            row.displayTitle = QStringLiteral("Nicht zugeordnete ZARNOVA-Kostenposition");
            row.level = 3;
        } else {
            // Without a code in the system the id is shown, and without a title the item's own
            // name.
            row.displayCode = it->code.value_or(text);
            row.displayTitle = it->title.isEmpty() ? it->name : it->title;
            row.level = it->level;
        }
        setFigures(row, id, figures);
        rows.append(std::move(row));
    }
    return rows;
}

namespace {

// What follows the SELECT of a kind's entries (e) with their contract (c) and bidder (b), newest first.
QString executionEntriesFrom(const QString& kind)
{
    // A kind other than change and daywork reads the invoices. The table name is one of three
    // fixed texts, as a table cannot be bound as a parameter.
    const QString table = kind == QLatin1String("change")    ? QStringLiteral("ava_change_orders")
                          : kind == QLatin1String("daywork") ? QStringLiteral("ava_dayworks")
                                                             : QStringLiteral("ava_invoices");
    // Both joins are inner, so an entry without its contract or bidder does not appear. The rowid
    // settles entries created at the same moment, the later one first.
    return QStringLiteral(" FROM %1 e JOIN ava_contracts c ON c.id = e.contract_id JOIN ava_bidders b ON "
                          "b.id = c.bidder_id WHERE e.project_id = ? ORDER BY e.created_at DESC, e.rowid DESC")
        .arg(table);
}

} // namespace

// Returns every column of the entry, so the fields of a row differ with the kind.
// avaExecutionListEntries gives the same entries in the same order, reduced to what a list needs.
ZarnRows CostControllingRepository::avaExecutionEntries(const QString& projectId, const QString& kind)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT e.*, c.contract_code AS contract_code, b.name AS bidder_name") +
            executionEntriesFrom(kind),
        {projectId});
}

QList<ControllingExecution::Entry> CostControllingRepository::avaExecutionListEntries(const QString& projectId,
                                                                                      const QString& kind)
{
    // Only invoices store a gross amount.
    const bool gross = kind != QLatin1String("change") && kind != QLatin1String("daywork");
    // Filled by place from the SELECT below, so the order of its columns and of the entry's
    // members must be changed together.
    QList<ControllingExecution::Entry> entries;
    // Statuses and bidders repeat from row to row: equal ones share their text.
    QString status;
    // Kept apart from status, as each text is compared with the one its own column had in the row
    // before.
    QString bidder;
    m_database.database().forEach(
        QStringLiteral("SELECT e.id, e.code, e.title, e.status, e.amount, b.name") +
            (gross ? QStringLiteral(", e.gross_amount") : QString()) + executionEntriesFrom(kind),
        {projectId}, [&](const ZarnRowView& row) {
            // Column 6 exists only when the gross amount was selected, so it is not read for the
            // other kinds, which get 0. The bidder is column 5 but comes last in the entry.
            entries.append({row.text(0), row.text(1), row.text(2), row.repeatedText(3, status), row.real(4),
                            gross ? row.real(6) : 0.0, row.repeatedText(5, bidder)});
        });
    return entries;
}
