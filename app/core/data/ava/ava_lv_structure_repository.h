#pragma once

#include "core/ava/lv_offer_rules.h"
#include "core/ava/lv_structure.h"
#include "core/ava/oz_mask.h"
#include "core/data/ava/ava_lv_node.h"
#include "core/data/zarn_executor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class ZarnDatabase;

// One line of a take-off as the dialog hands it over: label and formula as typed, the formula's value.
struct LvQuantityLine {
    QString label;
    QString formula;
    std::optional<double> result;
};

// The structure of one tender's bill of quantities: its rows of ava_lv_nodes in LV order, with
// headings, positions, levels, parents and ordinal numbers, the tender's numbering mask and
// status. The row order is the one truth of the structure: every structural change is one
// transaction that ends with applyOrder, which derives parent, level, node type and sort order
// from the order and writes only what changed. Holds nothing but the database service.
class AvaLvStructureRepository {
public:
    explicit AvaLvStructureRepository(ZarnDatabase& database) : m_database(database) {}

    // Adds the mask and position kind columns and creates the quantity line table; does
    // nothing while the tender table is missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // Every column of every row of the tender, by sort order, then id (`AvaLvNode::toRows` gives
    // them as row maps).
    AvaLvNodes ordered(const QString& tenderId);
    // Every column of one row; nothing for an id that is no row.
    std::optional<AvaLvNode> node(const QString& nodeId);
    // The tender's rows in LV order with only what `LvStructure` reads (id, parent, node type,
    // level, sort order and number): for structure questions without the texts and prices.
    ZarnRows structureRows(const QString& tenderId);
    // Writes the named columns on one row, the calculation total with a quantity or price
    // (a factor named as null counts 0), and the time of the change. A column the table does
    // not have is refused before anything is written.
    void update(const QString& nodeId, const QVariantMap& changes);
    // `update` of several rows (row id and its columns) in one transaction: all or none are written.
    void updateRows(const QList<std::pair<QString, QVariantMap>>& changes);
    // The drafts as new rows at the index (clamped to the LV), their ids in draft order. With
    // `replace` every row of the tender goes first, in the same transaction.
    QStringList insert(const QString& tenderId, int index, const QList<LvDraft>& drafts, int baseLevel = 0,
                       const QString& sourceKind = QStringLiteral("manual"), bool replace = false);
    // The node and, for a heading, everything below it; the number of rows deleted (0 for a node
    // that is not a row of the tender).
    int deleteBlock(const QString& tenderId, const QString& nodeId);
    // Past the neighbouring sibling block (direction < 0 up, else down); false when not possible.
    bool moveBlock(const QString& tenderId, const QString& nodeId, int direction);
    // Writes a given row order with optional new heading levels (node id -> level).
    void saveOrder(const ZarnRows& rows, const QHash<QString, int>& levels = {});
    // Promotes (−1) or demotes (+1) a heading with its block; false when not possible.
    bool shift(const QString& tenderId, const QString& nodeId, int delta, const OzMask& mask);
    // Numbers every row by the mask; the number of rows whose number changed.
    int renumber(const QString& tenderId, const OzMask& mask);
    // Inside the caller's transaction: places the rows in the given order (levels overriding
    // heading levels, oz giving new numbers) and updates only the columns that differ from the
    // rows as passed in.
    static void applyOrder(ZarnExecutor& tx, const ZarnRows& rows, const QHash<QString, int>& levels = {},
                           const QHash<QString, QString>& oz = {});
    // Takes the tender's rows back to a snapshot of `ordered`, every column included; with
    // `quantityLines` (a snapshot of `tenderQuantityLines`) the take-off lines too, in the same
    // transaction.
    void restore(const QString& tenderId, const ZarnRows& snapshot,
                 const std::optional<ZarnRows>& quantityLines = std::nullopt);

    // Node id -> number of its quantity lines, for the tender's nodes that have lines.
    QHash<QString, int> quantityLineCounts(const QString& tenderId);
    // Every quantity line of the tender's nodes, every column, by node, sort order and id.
    ZarnRows tenderQuantityLines(const QString& tenderId);
    // Every column of the node's quantity lines, by sort order, then id.
    ZarnRows quantityLines(const QString& nodeId);
    // Replaces the node's lines by those with a label or a formula (both trimmed; sort order 10,
    // 20, …, one creation time) and, when any has a result, sets the node's quantity (and total) to
    // the sum of the results passed through `round`, in the same transaction. The new quantity;
    // none when no line has a result, the quantity then unchanged.
    std::optional<double> saveQuantityLines(const QString& nodeId, const QList<LvQuantityLine>& lines,
                                            const std::function<double(double)>& round = {});

    // The tender's mask: its stored one, else its profile's default; the default mask without a tender.
    OzMask mask(const QString& tenderId);
    void setMask(const QString& tenderId, const OzMask& mask);
    // The text form of the profile's default mask.
    static QString defaultMaskFor(const QString& profileCode);

    // "draft" for a missing tender or status.
    QString tenderStatus(const QString& tenderId);
    void setTenderStatus(const QString& tenderId, const QString& status);
    // Every status but "draft" and the empty one locks the LV.
    static bool isLockedStatus(const QString& status);

    // quantity × calculation unit price as decimals, a missing factor counting 0.
    static double lineTotal(const std::optional<double>& quantity, const std::optional<double>& unitPrice);
    // Throws the German refusal for the first name that is no column of ava_lv_nodes.
    static void requireNodeColumns(ZarnExecutor& tx, const QStringList& names);

    // ---- rows taken from a library
    // Every row of the library (all columns), by sort order, then id.
    ZarnRows libraryNodes(const QString& libraryId);
    // The draft of one library row on `level`: its type, number, texts, quantity and unit, and its
    // origin (library, library row, number as read) as extra columns.
    static LvDraft libraryDraft(const ZarnRow& libraryRow, const QString& libraryId, int level);
    // The drafts of the library rows with the given ids, in library order: headings on their
    // placement level less the smallest among them, positions on 0.
    static QList<LvDraft> libraryDrafts(const ZarnRows& libraryRows, const QList<LvPlacement>& placements,
                                        const QString& libraryId, const QSet<QString>& ids);
    // Files the ticked rows under the LV's headings of the same short text and level, creating the
    // missing ones; the groups of rows that share their headings go in one after the other, each
    // matched against the LV as the groups before left it, all in one transaction. The new rows'
    // ids in insertion order.
    QStringList insertLibraryWithStructure(const QString& tenderId, const QString& libraryId,
                                           const ZarnRows& libraryRows, const QSet<QString>& tickedIds);

    // ---- offers and other LVs
    // The prices as the bidder's offer on the tender (bidder found by its trimmed name in any case,
    // else made with an item per position): positions without an item get one, every item its price
    // by OZ key (none: no price, total 0), the offer "submitted" with the note and the discount when
    // given.
    // `Costs` is the cost controlling store (its createAvaOfferFromLv makes the offer, without
    // calculation prices), a template so this room does not include that one.
    template <class Costs>
    LvOfferImport importOfferPrices(const QString& bidderName, std::optional<double> discountPercent,
                                    const QString& note, const OfferPrices& prices, const QString& projectId,
                                    const QString& tenderId, Costs& costs)
    {
        return importOfferPricesWith(bidderName, discountPercent, note, prices, tenderId, [&](const QString& name) {
            return costs.createAvaOfferFromLv(name, projectId, tenderId, false);
        });
    }
    // importOfferPrices with a missing offer made by `makeOffer(trimmed bidder name)`.
    LvOfferImport importOfferPricesWith(const QString& bidderName, std::optional<double> discountPercent,
                                        const QString& note, const OfferPrices& prices, const QString& tenderId,
                                        const std::function<QString(const QString&)>& makeOffer);
    // The source tender's rows as drafts in its order: headings on their placement level, positions
    // only with `positions`, their calculation price only with `prices`.
    QList<LvDraft> draftsFromTender(const QString& tenderId, bool positions, bool prices);
    // draftsFromTender of rows read already.
    static QList<LvDraft> draftsOf(const ZarnRows& rows, bool positions, bool prices);

private:
    // One draft as a new row of the tender at sort order 0 (the caller's applyOrder places it), its
    // columns not checked; the row as written.
    static ZarnRow insertDraftIn(ZarnExecutor& tx, const QString& tenderId, const LvDraft& draft, int baseLevel,
                                 const QString& sourceKind, const QString& now);
    // applyOrder's writes: the columns of each row that differ from its placement (same index).
    static void writeOrder(ZarnExecutor& tx, const ZarnRows& rows, const QList<LvPlacement>& placements,
                           const QHash<QString, QString>& oz = {});
    static void updateIn(ZarnExecutor& tx, const QString& nodeId, const QVariantMap& changes);
    // `updateIn` for columns already checked, changed at `now`; `factors` the stored quantity and
    // price when the caller has read them (else they are read here when needed).
    static void writeIn(ZarnExecutor& tx, const QString& nodeId, const QVariantMap& changes, const QString& now,
                        const ZarnRow* factors = nullptr);

    ZarnDatabase& m_database;
};
