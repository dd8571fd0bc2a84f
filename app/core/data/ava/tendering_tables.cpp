// Tables of the tendering side: calculation snapshots, tenders, LV, exchange files, libraries, offers, awards,
// contracts.
#include "core/data/ava/tendering_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Builds a chain in which a snapshot freezes cost items and a tender is drawn from one snapshot.
// Titles, quantities and prices are columns of their own at both stages, so a later change to a
// cost item does not show in them. Run this first among the steps here, because the others refer
// to ava_tenders directly or through further tables.
void createCalculationWorkflowSchema(ZarnExecutor& tx)
{
    // Number and code are each unique within a project: a project cannot have revision_no 1 twice,
    // but another project can have its own 1.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS calculation_snapshots (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        revision_no INTEGER NOT NULL,
        revision_code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'fixed',
        total_amount REAL NOT NULL DEFAULT 0,
        fixed_at TEXT NOT NULL,
        note TEXT NOT NULL DEFAULT '',
        UNIQUE(project_id, revision_no),
        UNIQUE(project_id, revision_code)))"));
    // Puts a project's latest revision first.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_calc_snapshots_project ON "
                              "calculation_snapshots(project_id, revision_no DESC)"));
    // A cost item appears at most once per snapshot. Quantity and unit price may be NULL while
    // total_price may not, so an item with just a lump sum can be held.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS calculation_snapshot_items (
        id TEXT PRIMARY KEY,
        snapshot_id TEXT NOT NULL REFERENCES calculation_snapshots(id) ON DELETE CASCADE,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id),
        source_system TEXT NOT NULL DEFAULT 'ZARNOVA',
        source_code TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        unit_price REAL,
        total_price REAL NOT NULL DEFAULT 0,
        UNIQUE(snapshot_id, zarn_id)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_calc_snapshot_items_snapshot ON "
                              "calculation_snapshot_items(snapshot_id, zarn_id)"));
    // source_snapshot_id names no delete action, so a snapshot cannot be deleted while a tender is
    // based on it. tender_code has to be unique within the project only.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_tenders (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        source_snapshot_id TEXT NOT NULL REFERENCES calculation_snapshots(id),
        tender_code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'draft',
        created_at TEXT NOT NULL,
        UNIQUE(project_id, tender_code)))"));
    // Each row points to the frozen snapshot item and to the cost item, so both the fixed figures
    // and their origin can be found. A snapshot item in use here cannot be removed on its own.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_tender_items (
        id TEXT PRIMARY KEY,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        snapshot_item_id TEXT NOT NULL REFERENCES calculation_snapshot_items(id),
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id),
        position_no TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        calculation_unit_price REAL,
        calculation_total REAL NOT NULL DEFAULT 0))"));
}

// Runs after createCalculationWorkflowSchema, whose ava_tenders it extends and whose
// ava_tender_items it refers to.
void createAvaLvEditorSchema(ZarnExecutor& tx)
{
    // The columns are NOT NULL, so tenders already stored take the defaults: profile 'ZARNOVA' and
    // an empty description.
    addMissingColumns(tx, QStringLiteral("ava_tenders"),
                      {
                          {QStringLiteral("standard_profile"), QStringLiteral("TEXT NOT NULL DEFAULT 'ZARNOVA'")},
                          {QStringLiteral("description"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                      },
                      false);
    // parent_id makes the rows a tree: NULL marks a top node, and deleting a node deletes its
    // whole subtree. Deleting the source tender item merely clears source_item_id, so the edited
    // node survives. hierarchy_level is stored apart from parent_id, so moving a node means
    // updating both, for its descendants as well. Calculation and tender prices have separate
    // columns, so changing one does not overwrite the other.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_lv_nodes (
        id TEXT PRIMARY KEY,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        parent_id TEXT REFERENCES ava_lv_nodes(id) ON DELETE CASCADE,
        source_item_id TEXT REFERENCES ava_tender_items(id) ON DELETE SET NULL,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        node_type TEXT NOT NULL DEFAULT 'position',
        position_no TEXT NOT NULL DEFAULT '',
        short_text TEXT NOT NULL DEFAULT '',
        long_text TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        calculation_unit_price REAL,
        calculation_total REAL NOT NULL DEFAULT 0,
        tender_unit_price REAL,
        tender_total REAL NOT NULL DEFAULT 0,
        hierarchy_level INTEGER NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    // The id at the end settles the order of nodes with equal sort_order, for example several that
    // kept the default 0.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_lv_nodes_tender ON ava_lv_nodes(tender_id, sort_order, id)"));
    // Finds the children of one node in order. The index leads with tender_id, so a query should
    // give the tender along with the parent.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_lv_nodes_parent ON ava_lv_nodes(tender_id, parent_id, sort_order)"));
}

// Needs projects and ava_tenders for its references.
void createAvaExchangeSchema(ZarnExecutor& tx)
{
    // Deleting a tender clears tender_id and keeps the file's record, while deleting the project
    // removes it. tender_id may also be NULL from the start, so a file can be recorded before it
    // has a tender. The default '[]' is a valid empty JSON array, so diagnostics_json can be
    // parsed before a check has written to it.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_exchange_files (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        tender_id TEXT REFERENCES ava_tenders(id) ON DELETE SET NULL,
        direction TEXT NOT NULL DEFAULT 'import',
        format_code TEXT NOT NULL,
        format_label TEXT NOT NULL DEFAULT '',
        file_name TEXT NOT NULL,
        archived_path TEXT NOT NULL DEFAULT '',
        byte_size INTEGER NOT NULL DEFAULT 0,
        sha256_hint TEXT NOT NULL DEFAULT '',
        validation_status TEXT NOT NULL DEFAULT 'unchecked',
        diagnostics_json TEXT NOT NULL DEFAULT '[]',
        created_at TEXT NOT NULL))"));
    // The two indexes list the newest files first, once for a project and once for a tender.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_exchange_project ON ava_exchange_files(project_id, created_at DESC)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_exchange_tender ON ava_exchange_files(tender_id, created_at DESC)"));
}

// Libraries carry no project_id, so they are shared by the projects and stay when one is deleted.
// The step must follow createAvaLvEditorSchema, because it ends by extending ava_lv_nodes.
void createAvaLibrarySchema(ZarnExecutor& tx)
{
    // The CHECK keeps is_active to 0 or 1, as SQLite has no separate boolean type and would store
    // other integers. A new library is active unless the insert says otherwise.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_libraries (
        id TEXT PRIMARY KEY,
        code TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL,
        country_code TEXT NOT NULL DEFAULT 'AT',
        standard_profile TEXT NOT NULL DEFAULT 'AT_OENORM',
        version_label TEXT NOT NULL DEFAULT '',
        source_file_name TEXT NOT NULL DEFAULT '',
        format_code TEXT NOT NULL DEFAULT '',
        description TEXT NOT NULL DEFAULT '',
        is_active INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN (0,1)),
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_libraries_profile ON ava_libraries(standard_profile, is_active, title)"));
    // Unlike ava_lv_nodes there is no parent_id: the outline follows from hierarchy_level read in
    // sort_order. With levels 0, 1, 1, 0, the second and third rows lie below the first, and the
    // fourth starts a new branch. Renumbering sort_order can therefore move a node under another
    // heading.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_library_nodes (
        id TEXT PRIMARY KEY,
        library_id TEXT NOT NULL REFERENCES ava_libraries(id) ON DELETE CASCADE,
        node_type TEXT NOT NULL DEFAULT 'position',
        position_no TEXT NOT NULL DEFAULT '',
        short_text TEXT NOT NULL DEFAULT '',
        long_text TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        hierarchy_level INTEGER NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL))"));
    // Gives the reading order that the outline depends on, with id as the tie-breaker.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_library_nodes_library ON ava_library_nodes(library_id, sort_order, id)"));
    // Narrows by library and node type first, then by position number. short_text comes last, so
    // it can be read from the index without fetching the row.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_library_nodes_search ON "
                              "ava_library_nodes(library_id, node_type, position_no, short_text)"));
    // Nodes that already exist become 'manual' with no library. The two library ids have no
    // REFERENCES clause, so deleting a library neither fails nor clears them, and a reader must
    // cope with an id that no longer finds a row.
    addMissingColumns(tx, QStringLiteral("ava_lv_nodes"),
                      {
                          {QStringLiteral("source_kind"), QStringLiteral("TEXT NOT NULL DEFAULT 'manual'")},
                          {QStringLiteral("source_library_id"), QStringLiteral("TEXT")},
                          {QStringLiteral("source_library_node_id"), QStringLiteral("TEXT")},
                          {QStringLiteral("original_position_no"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                      },
                      false);
}

// Follows the path from bidder to offer to award and needs ava_tenders and ava_lv_nodes. Each
// table here refers only to tables created above it or by earlier steps.
void createAvaOfferAwardSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_bidders (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        email TEXT NOT NULL DEFAULT '',
        phone TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_bidders_project ON ava_bidders(project_id, name)"));
    // A bidder has at most one offer per tender, so a revised offer updates the existing row.
    // submitted_at stays NULL until a time is set.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_offers (
        id TEXT PRIMARY KEY,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        bidder_id TEXT NOT NULL REFERENCES ava_bidders(id) ON DELETE CASCADE,
        status TEXT NOT NULL DEFAULT 'draft',
        submitted_at TEXT,
        discount_pct REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(tender_id, bidder_id)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_offers_tender ON ava_offers(tender_id, status, created_at)"));
    // One price row per offer and LV node. A NULL unit_price keeps "not priced" apart from a price
    // of 0; total_price cannot show that difference, because it defaults to 0.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_offer_items (
        id TEXT PRIMARY KEY,
        offer_id TEXT NOT NULL REFERENCES ava_offers(id) ON DELETE CASCADE,
        lv_node_id TEXT NOT NULL REFERENCES ava_lv_nodes(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        unit_price REAL,
        total_price REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        UNIQUE(offer_id, lv_node_id)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_offer_items_offer ON ava_offer_items(offer_id, lv_node_id)"));
    // Leads with zarn_id, to collect the offered prices of one cost item across offers.
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_offer_items_zarn ON ava_offer_items(zarn_id, offer_id)"));
    // UNIQUE(tender_id) allows one award per tender, so a second insert for the same tender fails.
    // bidder_id repeats what the offer already states, and the writer has to take it from that
    // offer, as the table does not compare them.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_awards (
        id TEXT PRIMARY KEY,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        offer_id TEXT NOT NULL REFERENCES ava_offers(id) ON DELETE CASCADE,
        bidder_id TEXT NOT NULL REFERENCES ava_bidders(id) ON DELETE CASCADE,
        award_code TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'awarded',
        awarded_at TEXT NOT NULL,
        total_amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        UNIQUE(tender_id)))"));
    // Prices are stored again here, so a later edit of the offer items leaves the awarded figures
    // as they were.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_award_items (
        id TEXT PRIMARY KEY,
        award_id TEXT NOT NULL REFERENCES ava_awards(id) ON DELETE CASCADE,
        lv_node_id TEXT NOT NULL REFERENCES ava_lv_nodes(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        unit_price REAL,
        total_price REAL NOT NULL DEFAULT 0,
        UNIQUE(award_id, lv_node_id)))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_award_items_zarn ON ava_award_items(zarn_id, award_id)"));
}

// Must follow createAvaOfferAwardSchema, since a contract rests on an award and its items on award
// items.
void createAvaContractSchema(ZarnExecutor& tx)
{
    // An award leads to at most one contract. RESTRICT keeps the award and the bidder from being
    // deleted while the contract row stands, whereas the project and tender references cascade.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_contracts (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        tender_id TEXT NOT NULL REFERENCES ava_tenders(id) ON DELETE CASCADE,
        award_id TEXT NOT NULL REFERENCES ava_awards(id) ON DELETE RESTRICT,
        bidder_id TEXT NOT NULL REFERENCES ava_bidders(id) ON DELETE RESTRICT,
        contract_code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'active',
        contract_date TEXT NOT NULL,
        total_amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(award_id)))"));
    // Finds a project's contracts by status, in date order.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_contracts_project ON ava_contracts(project_id, status, contract_date)"));
    // RESTRICT on lv_node_id reaches back into the LV editor: a node under contract cannot be
    // deleted, and neither can a parent whose cascade would take it along. An award item can
    // appear once per contract.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_contract_items (
        id TEXT PRIMARY KEY,
        contract_id TEXT NOT NULL REFERENCES ava_contracts(id) ON DELETE CASCADE,
        award_item_id TEXT NOT NULL REFERENCES ava_award_items(id) ON DELETE RESTRICT,
        lv_node_id TEXT NOT NULL REFERENCES ava_lv_nodes(id) ON DELETE RESTRICT,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        unit_price REAL,
        total_price REAL NOT NULL DEFAULT 0,
        UNIQUE(contract_id, award_item_id)))"));
    // Answers which contracts contain a cost item.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_contract_items_zarn ON ava_contract_items(zarn_id, contract_id)"));
}

} // namespace ZarnSchema
