/*
 * Checks the schema of a newly created SQLite database against hand-kept lists of tables, columns,
 * indexes and triggers, then tries its constraints, triggers and create steps with real rows. The
 * lists hold the expected values and, for the write-once triggers, also supply the SQL to try. A
 * fixture class turns query results into string lists and refused statements into error messages,
 * so the tests can compare both directly. Rows go in parents first, since later rows refer to
 * them. A change to the schema needs the same change in the matching list here, down to the column
 * order.
 */
#include "core/cloud/cloud_sync.h"
#include "core/cloud/sync_tables.h"
#include "core/data/ava/contract_execution_tables.h"
#include "core/data/unified_core/unified_core_tables.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema.h"
#include "core/data/zarn_schema_builders.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Pairs a table name with its columns so that one loop can check both. The strings are literals
// that live as long as the program, so plain pointers are enough and nothing has to be freed.
struct TableColumns {
    const char* table;
    // Order counts, because the list is compared element by element with the real column order. In
    // buildings, for example, code stands at index 2; a list with name before code would fail
    // although the same columns are present.
    std::vector<const char*> columns;
};

// Every table of a new file with its columns in the order of a newly created file.
const std::vector<TableColumns> expectedTables = {
    {"app_metadata", {"key", "value"}},
    {"projects",
     {"id",
      "number",
      "name",
      "location",
      "client",
      "type",
      "phase",
      "status",
      "project_manager",
      "start_date",
      "end_date",
      "description",
      "image_path",
      "color_value",
      "country_profile",
      "classification_system",
      "library_system",
      "exchange_format",
      "currency",
      "created_at",
      "updated_at"}},
    {"buildings", {"id", "project_id", "code", "name", "sort_order"}},
    {"levels", {"id", "building_id", "code", "name", "sort_order"}},
    {"rooms",
     {"id", "project_id", "building_id", "level_id", "number", "name", "usage", "target_area_m2", "sort_order"}},
    {"plans",
     {"id", "project_id", "building_id", "level_id", "number", "title", "discipline", "plan_type", "status",
      "description", "building_label", "level_label", "sort_order", "created_at", "updated_at"}},
    {"plan_revisions",
     {"id", "plan_id", "revision", "revision_date", "status", "is_current", "local_path", "file_name", "checksum",
      "created_at"}},
    {"tasks",
     {"id", "project_id", "plan_id", "revision_id", "room_id", "status", "title", "payload_json", "created_at",
      "updated_at"}},
    {"defects",
     {"id", "project_id", "plan_id", "revision_id", "room_id", "status", "title", "payload_json", "created_at",
      "updated_at"}},
    {"rfis",
     {"id", "project_id", "plan_id", "revision_id", "room_id", "status", "title", "payload_json", "created_at",
      "updated_at"}},
    {"quantities",
     {"id", "project_id", "plan_id", "revision_id", "room_id", "status", "title", "payload_json", "created_at",
      "updated_at"}},
    {"documents",
     {"id", "project_id", "plan_id", "revision_id", "room_id", "status", "title", "payload_json", "created_at",
      "updated_at"}},
    {"planviewer_states", {"project_id", "state_json", "updated_at"}},
    {"workspace_snapshots", {"id", "state_json", "updated_at"}},
    {"calculation_snapshots",
     {"id", "project_id", "revision_no", "revision_code", "title", "status", "total_amount", "fixed_at", "note"}},
    {"calculation_snapshot_items",
     {"id", "snapshot_id", "zarn_id", "source_system", "source_code", "title", "quantity", "unit", "unit_price",
      "total_price"}},
    {"ava_tenders",
     {"id", "project_id", "source_snapshot_id", "tender_code", "title", "status", "created_at", "standard_profile",
      "description", "oz_mask", "procedure", "offer_deadline", "opening_at", "binding_until"}},
    {"ava_tender_items",
     {"id", "tender_id", "snapshot_item_id", "zarn_id", "position_no", "title", "quantity", "unit",
      "calculation_unit_price", "calculation_total"}},
    {"ava_lv_nodes",
     {"id",
      "tender_id",
      "parent_id",
      "source_item_id",
      "zarn_id",
      "node_type",
      "position_no",
      "short_text",
      "long_text",
      "quantity",
      "unit",
      "calculation_unit_price",
      "calculation_total",
      "tender_unit_price",
      "tender_total",
      "hierarchy_level",
      "sort_order",
      "created_at",
      "updated_at",
      "source_kind",
      "source_library_id",
      "source_library_node_id",
      "original_position_no",
      "position_kind"}},
    {"ava_exchange_files",
     {"id", "project_id", "tender_id", "direction", "format_code", "format_label", "file_name", "archived_path",
      "byte_size", "sha256_hint", "validation_status", "diagnostics_json", "created_at"}},
    {"ava_libraries",
     {"id", "code", "title", "country_code", "standard_profile", "version_label", "source_file_name", "format_code",
      "description", "is_active", "created_at", "updated_at"}},
    {"ava_library_nodes",
     {"id", "library_id", "node_type", "position_no", "short_text", "long_text", "quantity", "unit", "hierarchy_level",
      "sort_order", "created_at"}},
    {"ava_bidders", {"id", "project_id", "name", "email", "phone", "created_at", "company_id"}},
    {"ava_offers",
     {"id", "tender_id", "bidder_id", "status", "submitted_at", "discount_pct", "note", "created_at", "updated_at"}},
    {"ava_offer_items", {"id", "offer_id", "lv_node_id", "zarn_id", "unit_price", "total_price", "note"}},
    {"ava_awards",
     {"id", "tender_id", "offer_id", "bidder_id", "award_code", "status", "awarded_at", "total_amount", "note"}},
    {"ava_award_items", {"id", "award_id", "lv_node_id", "zarn_id", "unit_price", "total_price"}},
    {"ava_contracts",
     {"id", "project_id", "tender_id", "award_id", "bidder_id", "contract_code", "title", "status", "contract_date",
      "total_amount", "note", "created_at", "updated_at"}},
    {"ava_contract_items",
     {"id", "contract_id", "award_item_id", "lv_node_id", "zarn_id", "unit_price", "total_price"}},
    {"ava_change_orders",
     {"id", "project_id", "contract_id", "code", "title", "status", "amount", "note", "created_at", "updated_at"}},
    {"ava_change_order_items", {"id", "change_order_id", "zarn_id", "description", "amount"}},
    {"ava_dayworks",
     {"id", "project_id", "contract_id", "code", "title", "work_date", "status", "amount", "note", "created_at",
      "updated_at"}},
    {"ava_daywork_items", {"id", "daywork_id", "zarn_id", "description", "amount"}},
    {"ava_invoices",
     {"id",
      "project_id",
      "contract_id",
      "code",
      "invoice_sequence",
      "invoice_no",
      "invoice_type",
      "title",
      "invoice_date",
      "status",
      "performance_net",
      "discount_type",
      "discount_pct",
      "discount_amount",
      "previous_invoices_net",
      "vat_pct",
      "vat_amount",
      "approved_net",
      "gross_amount",
      "skonto_type",
      "skonto_pct",
      "skonto_due_date",
      "skonto_amount",
      "skonto_applied",
      "payable_gross",
      "amount",
      "paid_amount",
      "due_date",
      "payment_date",
      "note",
      "created_at",
      "updated_at",
      "corrects_invoice_id",
      "correction_reason"}},
    {"ava_invoice_items", {"id", "invoice_id", "zarn_id", "description", "amount"}},
    {"ava_invoice_deductions",
     {"id", "invoice_id", "category", "label", "calc_type", "rate", "basis", "custom_base", "amount", "sort_order"}},
    {"ava_invoice_deduction_templates",
     {"id", "project_id", "category", "label", "calc_type", "rate", "basis", "custom_base", "sort_order"}},
    {"ava_invoice_documents",
     {"id", "invoice_id", "file_name", "file_path", "file_ext", "version_no", "is_current", "created_at"}},
    {"ava_invoice_payments",
     {"id", "invoice_id", "booking_no", "payment_date", "amount", "skonto_amount", "payment_method", "reference",
      "note", "reverses_payment_id", "created_at", "created_by"}},
    {"ava_invoice_snapshots",
     {"id", "invoice_id", "version_no", "snapshot_type", "snapshot_json", "checksum", "created_at", "created_by"}},
    {"ava_invoice_audit_events",
     {"id", "invoice_id", "sequence_no", "event_type", "from_status", "to_status", "description", "payload_json",
      "previous_hash", "event_hash", "created_at", "created_by"}},
    {"ava_invoice_credit_notes",
     {"id", "invoice_id", "credit_no", "credit_date", "reason", "net_amount", "vat_pct", "vat_amount", "gross_amount",
      "status", "created_at", "created_by"}},
    {"zarn_cost_items",
     {"zarn_id", "parent_zarn_id", "name", "unit", "level", "sort_order", "active", "legacy_id", "object_type",
      "mapping_status", "mapping_note", "master_version"}},
    {"cost_classification_refs",
     {"id", "zarn_id", "system", "country_code", "code", "title", "edition", "mapping_type", "mapping_confidence",
      "source"}},
    {"historical_cost_prices",
     {"id",       "zarn_id",    "project_id",    "project_number", "project_name", "project_type", "country_code",
      "region",   "supplier",   "price_type",    "quantity",       "unit",         "unit_price",   "total_price",
      "currency", "price_date", "source_system", "source_code",    "note",         "created_at"}},
    {"project_cost_control",
     {"project_id", "zarn_id", "budget", "cost_calculation", "award_amount", "contract_amount", "approved_changes",
      "open_changes", "provision", "invoices_checked", "paid", "remaining_cost", "progress", "status", "comment",
      "updated_at"}},
    {"ui_table_preferences", {"project_id", "table_key", "config_json", "updated_at"}},
    {"project_cost_structure",
     {"project_id", "zarn_id", "active", "custom_code", "custom_title", "sort_order", "note", "created_at",
      "updated_at"}},
    {"project_budget_revisions",
     {"id", "project_id", "revision_no", "revision_code", "title", "reason", "total_budget", "previous_total",
      "change_amount", "approved_at", "approved_by", "checksum"}},
    {"project_budget_revision_items", {"id", "revision_id", "zarn_id", "budget"}},
    {"project_controlling_snapshots",
     {"id", "project_id", "snapshot_no", "snapshot_code", "title", "cutoff_date", "note", "budget_total",
      "contract_total", "invoice_total", "paid_total", "forecast_total", "variance_total", "row_count", "snapshot_json",
      "checksum", "created_at", "created_by"}},
    {"document_folders", {"id", "project_id", "parent_id", "name", "is_system", "sort_order"}},
    {"project_issue_counters", {"project_id", "kind", "last_number"}},
    {"project_issues", {"id",         "project_id", "kind",        "sequence_number", "title",     "description",
                        "status",     "priority",   "responsible", "trade",           "due_at",    "created_by",
                        "created_at", "updated_by", "updated_at",  "legacy_source",   "legacy_id", "payload_json",
                        "company_id", "trade_id",   "lv_node_id",  "deleted_at"}},
    {"project_issue_locations",
     {"id", "issue_id", "source_type", "plan_id", "plan_revision_id", "plan_path", "document_id",
      "document_revision_id", "page_number", "x", "y", "room_id", "label", "payload_json"}},
    {"project_issue_comments", {"id", "issue_id", "author", "body", "created_at"}},
    {"project_issue_history", {"id", "issue_id", "actor", "action", "details", "created_at"}},
    {"project_issue_attachments",
     {"id", "issue_id", "file_name", "local_path", "mime_type", "created_by", "created_at"}},
    {"print_order_counters", {"project_id", "last_number"}},
    {"print_orders",
     {"id", "project_id", "sequence_number", "status", "provider", "contact", "delivery_type", "delivery_address",
      "requested_date", "notes", "created_by", "created_at", "updated_at"}},
    {"print_order_items",
     {"id", "order_id", "source_type", "source_id", "revision_id", "title", "revision_label", "file_name", "local_path",
      "copies", "paper_format", "color_mode", "scale_mode", "folded", "cut_to_size", "include_markups", "notes"}},
    {"daily_reports",
     {"id", "project_id", "report_date", "status", "weather_json", "work_performed", "workforce",
      "workforce_entries_json", "work_start", "work_end", "photo_paths_json", "incidents", "notes", "created_at",
      "updated_at"}},
    {"project_protocols",
     {"id", "project_id", "protocol_type", "title", "protocol_date", "status", "location", "participants", "summary",
      "decisions", "open_points", "next_meeting", "created_at", "updated_at", "payload_json", "deleted_at"}},
    {"schedule_tasks",
     {"id",         "project_id", "code",         "title",      "trade",    "building",   "responsible",
      "start_date", "end_date",   "actual_start", "actual_end", "progress", "status",     "is_milestone",
      "notes",      "sort_order", "created_at",   "updated_at", "company",  "company_id", "trade_id"}},
    {"schedule_dependencies",
     {"id", "project_id", "predecessor_id", "successor_id", "relation_type", "lag_workdays", "created_at"}},
    {"schedule_baselines", {"id", "project_id", "baseline_no", "title", "cutoff_date", "created_at", "created_by"}},
    {"schedule_baseline_items",
     {"id", "baseline_id", "task_id", "task_code", "task_title", "start_date", "end_date", "progress"}},
    {"project_standard_profiles",
     {"project_id", "country_code", "classification_system", "library_system", "exchange_format", "currency",
      "profile_version", "updated_at"}},
    {"viewer_assets",
     {"id", "project_id", "plan_id", "revision_id", "asset_type", "title", "local_path", "storage_key", "checksum",
      "payload_json", "created_at", "updated_at"}},
    {"zarn_entity_links",
     {"id", "project_id", "zarn_id", "source_type", "source_id", "target_type", "target_id", "relation_type",
      "metadata_json", "created_at", "updated_at", "deleted_at"}},
    {"plan_rooms",
     {"id",
      "project_id",
      "plan_id",
      "revision_id",
      "room_id",
      "plan_path",
      "plan_revision",
      "number",
      "name",
      "level",
      "area_m2",
      "perimeter_m",
      "height_m",
      "declared_area_m2",
      "boundary_json",
      "capture_source",
      "review_status",
      "created_at",
      "updated_at",
      "deleted_at"}},
    {"quantity_items",
     {"id",
      "project_id",
      "plan_id",
      "revision_id",
      "plan_room_id",
      "room_id",
      "lv_node_id",
      "source_type",
      "source_id",
      "kind",
      "name",
      "value",
      "unit",
      "plan_path",
      "plan_revision",
      "lv_position_ref",
      "lv_position_no",
      "comment",
      "created_at",
      "updated_at",
      "deleted_at"}},
    {"trades",
     {"id", "code", "name", "group_name", "sort_order", "is_custom", "created_at", "updated_at", "deleted_at"}},
    {"companies",
     {"id", "name", "short_name", "email", "phone", "address", "country_code", "notes", "created_at", "updated_at",
      "deleted_at"}},
    {"project_companies",
     {"id", "project_id", "company_id", "role", "trade_id", "contact_name", "contact_email", "contact_phone", "notes",
      "created_at", "updated_at", "deleted_at"}},
    {"bim_models",
     {"id", "project_id", "name", "file_path", "file_size", "file_modified", "schema_name", "application", "discipline",
      "building", "length_unit", "storey_count", "space_count", "element_count", "imported_at", "updated_at",
      "deleted_at"}},
    {"bim_storeys",
     {"id", "model_id", "guid", "name", "long_name", "elevation", "element_count", "space_count", "sort_order",
      "level_id"}},
    {"bim_spaces", {"id", "model_id", "storey_id", "guid", "number", "name", "area", "volume", "room_id"}},
    {"bim_elements", {"id", "model_id", "storey_id", "guid", "ifc_type", "name", "tag", "object_type", "material"}},
    {"plan_readings",
     {"file_path", "project_id", "plan_id", "file_size", "file_mtime", "scale", "source", "candidates",
      "in_title_block", "rooms_json", "read_at", "reader_version", "contours_json", "contour_scale"}},
    {"cad_markups",
     {"id", "project_id", "file_key", "file_name", "kind", "color", "points_json", "text", "author", "created_at",
      "updated_at", "deleted_at"}},
    {"sync_outbox", {"id", "table_name", "row_key", "scope_id", "created_at"}},
    {"sync_meta", {"key", "value"}},
    {"sync_control", {"id", "muted"}},
    {"controlling_reserve", {"project_id", "amount", "note", "updated_by", "updated_at"}},
    {"controlling_budget_transfers",
     {"id", "project_id", "code", "from_zarn_id", "to_zarn_id", "amount", "reason", "status", "requested_by",
      "requested_at", "decided_by", "decided_at", "decision_note", "requested_by_key", "decided_by_key"}},
    {"ava_invoice_approvals", {"id", "invoice_id", "stage", "decision", "by_name", "deputy", "note", "decided_at"}},
    {"ava_change_order_links",
     {"id", "project_id", "claim_change_id", "charge_change_id", "kind", "cause", "created_by", "created_at"}},
    {"controlling_notices",
     {"id", "project_id", "change_order_id", "recipient", "email", "subject", "pdf_path", "eml_path", "status",
      "created_by", "created_at", "sent_at", "sent_by"}},
    {"project_mail_settings",
     {"project_id", "root_json", "root_entry_id", "store_id", "root_path", "last_sync_at", "last_note", "updated_at"}},
    {"project_mails",
     {"id", "project_id", "message_key", "entry_id", "outlook_folder", "category", "company_id", "subject",
      "sender_name", "sender_email", "recipients", "received_at", "attachment_names", "preview", "msg_path", "is_sent",
      "imported_at", "updated_at"}},
    {"fee_agreements",
     {"id",
      "project_id",
      "code",
      "title",
      "client_name",
      "client_street",
      "client_zip_city",
      "client_country",
      "client_email",
      "method",
      "parameters_json",
      "phases_json",
      "status",
      "vat_percent",
      "currency",
      "net_amount",
      "offer_date",
      "valid_until",
      "accepted_at",
      "payment_days",
      "note",
      "created_at",
      "updated_at"}},
    {"fee_time_entries",
     {"id", "agreement_id", "work_date", "person", "phase_code", "hours", "rate", "km", "note", "invoice_id",
      "created_at"}},
    {"fee_invoices", {"id",          "agreement_id",  "project_id",  "invoice_no",   "kind",       "invoice_date",
                      "due_date",    "progress_json", "earned_net",  "previous_net", "net_amount", "vat_percent",
                      "vat_amount",  "gross_amount",  "currency",    "reference",    "status",     "paid_at",
                      "paid_amount", "pdf_path",      "exported_at", "note",         "created_at", "updated_at"}},
    {"accounting_export_log", {"source_type", "source_id", "exported_at", "file_name"}},
    {"ava_lv_quantity_lines", {"id", "node_id", "sort_order", "label", "formula", "result", "created_at"}},
    {"cost_benchmark_libraries",
     {"id", "title", "source", "system", "building_type", "price_date", "currency", "vat_included_pct", "file_name",
      "created_at"}},
    {"cost_benchmarks", {"id", "library_id", "system", "code", "title", "unit", "low", "mid", "high"}},
    {"cost_estimates",
     {"id", "project_id", "title", "system", "stage", "bgf", "bri", "nuf", "region_factor", "index_factor", "fx_rate",
      "currency", "vat_pct", "risk_pct", "note", "created_at", "updated_at"}},
    {"cost_estimate_lines",
     {"id", "estimate_id", "code", "title", "quantity", "unit", "unit_price", "source", "benchmark_id", "note",
      "sort_order"}},
    {"ava_tender_invitations",
     {"id", "tender_id", "bidder_id", "status", "sent_at", "received_at", "note", "created_at"}},
};

// Every named index of a new file.
const std::vector<const char*> expectedIndexes = {
    "idx_ava_award_items_zarn",
    "idx_ava_bidders_project",
    "idx_ava_change_items_zarn",
    "idx_ava_contract_items_zarn",
    "idx_ava_contracts_project",
    "idx_ava_credit_invoice",
    "idx_ava_daywork_items_zarn",
    "idx_ava_exchange_project",
    "idx_ava_exchange_tender",
    "idx_ava_invoice_audit_invoice",
    "idx_ava_invoice_correction",
    "idx_ava_invoice_deduction_templates_project",
    "idx_ava_invoice_deductions_invoice",
    "idx_ava_invoice_documents_invoice",
    "idx_ava_invoice_items_zarn",
    "idx_ava_invoice_payments_invoice",
    "idx_ava_invoice_snapshots_invoice",
    "idx_ava_invoices_chain",
    "idx_ava_libraries_profile",
    "idx_ava_library_nodes_library",
    "idx_ava_library_nodes_search",
    "idx_ava_lv_nodes_parent",
    "idx_ava_lv_nodes_parent_link",
    "idx_ava_lv_nodes_tender",
    "idx_ava_offer_items_offer",
    "idx_ava_offer_items_zarn",
    "idx_ava_offers_tender",
    "idx_budget_revisions_project",
    "idx_buildings_project",
    "idx_calc_snapshot_items_snapshot",
    "idx_calc_snapshots_project",
    "idx_controlling_snapshots_project",
    "idx_cost_refs_system_code",
    "idx_daily_reports_project_date",
    "idx_defects_project",
    "idx_document_folders_project",
    "idx_documents_project",
    "idx_historical_prices_project",
    "idx_historical_prices_zarn_date",
    "idx_issue_attachments_issue",
    "idx_issue_comments_issue",
    "idx_issue_history_issue",
    "idx_issue_locations_issue",
    "idx_issue_locations_room",
    "idx_levels_building",
    "idx_plan_rooms_project",
    "idx_plan_rooms_revision",
    "idx_plan_rooms_room",
    "idx_plans_project",
    "idx_print_order_items_order",
    "idx_print_orders_project",
    "idx_project_cost_control_project",
    "idx_project_cost_structure_project",
    "idx_project_cost_structure_zarn",
    "idx_project_issues_company",
    "idx_project_issues_legacy",
    "idx_project_issues_scope",
    "idx_project_protocols_project_date",
    "idx_projects_number",
    "idx_quantities_project",
    "idx_quantity_items_lv",
    "idx_quantity_items_project",
    "idx_quantity_items_room",
    "idx_revisions_plan",
    "idx_rfis_project",
    "idx_rooms_scope",
    "idx_schedule_baselines_project",
    "idx_schedule_dependencies_project",
    "idx_schedule_tasks_project",
    "idx_tasks_project",
    "idx_viewer_assets_plan",
    "idx_viewer_assets_project",
    "idx_zarn_cost_items_parent",
    "idx_zarn_links_project",
    "idx_zarn_links_source",
    "idx_zarn_links_target",
    "idx_zarn_links_zarn",
    "idx_companies_name",
    "idx_project_companies_project",
    "idx_bim_models_project",
    "idx_bim_storeys_model",
    "idx_bim_spaces_model",
    "idx_bim_elements_model",
    "idx_bim_elements_guid",
    "idx_bim_elements_type",
    "idx_plan_readings_project",
    "idx_cad_markups_file",
    "idx_sync_outbox_row",
    "idx_budget_transfers_project",
    "idx_invoice_approvals",
    "idx_change_links_claim",
    "idx_change_links_charge",
    "idx_controlling_notices_project",
    "idx_project_mails_project",
    "idx_fee_invoices_project",
    "idx_ava_lv_quantity_lines_node",
    "idx_cost_benchmarks_code",
    "idx_cost_estimate_lines",
    "idx_ava_tender_invitations_tender",
};

// Describes one trigger that blocks a change, with what is needed both to find it by name in
// sqlite_master and to provoke it. Two tests share these entries, so an entry for a further table
// also needs a row inserted in the refusal test, or no trigger would fire there.
struct WriteOnceTrigger {
    // Has to start with trg_, because the trigger check fetches the names to compare by that
    // prefix.
    const char* name;
    // Needs an id column: the refusal test builds its UPDATE or DELETE around the row with id 'w'
    // in this table.
    const char* table;
    // One entry stands for one kind of statement, so a table that is closed to both UPDATE and
    // DELETE takes two entries.
    bool update; // false: before delete
    // UTF-8 text that has to appear somewhere in the error message. It is searched for as a part,
    // so text added around it does no harm.
    const char* message;
};

// Nine tables with two entries each make 18 triggers. The list is compared in full with the trg_
// triggers of the database, so a trigger added to the schema without an entry here fails the test
// just as a missing one does. The order is free, as the names are sorted before the comparison.
const WriteOnceTrigger writeOnceTriggers[] = {
    {"trg_invoice_snapshot_no_update", "ava_invoice_snapshots", true, "Freigabe-Snapshots sind unveränderbar"},
    {"trg_invoice_snapshot_no_delete", "ava_invoice_snapshots", false, "Freigabe-Snapshots sind unveränderbar"},
    {"trg_invoice_audit_no_update", "ava_invoice_audit_events", true, "Auditereignisse sind unveränderbar"},
    {"trg_invoice_audit_no_delete", "ava_invoice_audit_events", false, "Auditereignisse sind unveränderbar"},
    {"trg_invoice_payment_no_update", "ava_invoice_payments", true, "Zahlungsbuchungen sind unveränderbar"},
    {"trg_invoice_payment_no_delete", "ava_invoice_payments", false, "Zahlungsbuchungen sind unveränderbar"},
    {"trg_invoice_credit_no_update", "ava_invoice_credit_notes", true, "Gutschriften sind unveränderbar"},
    {"trg_invoice_credit_no_delete", "ava_invoice_credit_notes", false, "Gutschriften sind unveränderbar"},
    {"trg_project_budget_revisions_no_update", "project_budget_revisions", true,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_project_budget_revisions_no_delete", "project_budget_revisions", false,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_project_budget_revision_items_no_update", "project_budget_revision_items", true,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_project_budget_revision_items_no_delete", "project_budget_revision_items", false,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_project_controlling_snapshots_no_update", "project_controlling_snapshots", true,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_project_controlling_snapshots_no_delete", "project_controlling_snapshots", false,
     "Freigegebene Controlling-Daten sind unveränderbar"},
    {"trg_schedule_baselines_no_update", "schedule_baselines", true, "Basispläne sind unveränderbar"},
    {"trg_schedule_baselines_no_delete", "schedule_baselines", false, "Basispläne sind unveränderbar"},
    {"trg_schedule_baseline_items_no_update", "schedule_baseline_items", true, "Basispläne sind unveränderbar"},
    {"trg_schedule_baseline_items_no_delete", "schedule_baseline_items", false, "Basispläne sind unveränderbar"},
};

// Synchronised tables that the create step makes after the sync step: the cloud service
// gives them their triggers at its start.
const QSet<QString> createdAfterSyncStep = {
    "controlling_reserve",
    "controlling_budget_transfers",
    "ava_invoice_approvals",
    "ava_change_order_links",
    "controlling_notices",
    "project_mails",
    "fee_agreements",
    "fee_time_entries",
    "fee_invoices",
    "ava_lv_quantity_lines",
    "cost_benchmark_libraries",
    "cost_benchmarks",
    "cost_estimates",
    "cost_estimate_lines",
    "ava_tender_invitations",
};

// Shares the database access and the insert helpers between the tests. The helpers are static and
// keep no state of their own; what they change lies in the database behind db(). Several tests
// insert project p1 with number P-1, so they depend on starting without such rows left over from
// another test.
class SchemaTest : public ZarnDatabaseFixture {
protected:
    // Collects the column called name from the result rows, in the order the query returns them.
    // The query must therefore yield a column of exactly that name, and callers that compare lists
    // need an ORDER BY, since SQL promises no order without it.
    static QStringList names(const QString& sql)
    {
        QStringList out;
        for (const ZarnRow& row : db().rawQuery(sql))
            out.append(row.value(QStringLiteral("name")).toString());
        return out;
    }

    // Lets an error through, so a setup row that the schema refuses ends the test with an
    // exception instead of passing unnoticed. Where the refusal is the expected result,
    // insertFailure is the one to use.
    static void insertRow(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }

    // Runs one statement and gives back the error text, or an empty string on success. Turning the
    // exception into a value lets a test assert a refusal and then go on with further statements.
    // A statement that succeeds has really changed the database, so later steps must reckon with
    // its effect.
    static QString failure(const QString& sql, const QVariantList& args = {})
    {
        // A refusal means a ZarnError here. An exception of an unrelated type passes through and
        // fails the test, so it is not mistaken for a constraint at work.
        try {
            db().execute(sql, args);
        } catch (const ZarnError& e) {
            return e.message();
        }
        return {};
    }

    // Does for an insert what failure() does for plain SQL. A refused insert leaves no row, so its
    // id can be used again, as with d0 and k3 below; an accepted one stays and takes part in later
    // uniqueness checks.
    static QString insertFailure(const QString& table, const QVariantMap& values)
    {
        try {
            insertRow(table, values);
        } catch (const ZarnError& e) {
            return e.message();
        }
        return {};
    }

    // A project with one tender, bidder, offer, award, contract and invoice.
    static void insertContractChain()
    {
        // The order follows the references, from the project down to the invoice. Moved ahead of
        // its parent, a row would name an id that does not exist yet and could be refused by a
        // foreign key.
        insertRow("projects", {{"id", "p1"}, {"number", "P-1"}});
        // The rest of the chain does not refer to this row; the write-once test needs z1 for its
        // budget revision item.
        insertRow("zarn_cost_items", {{"zarn_id", "z1"}});
        insertRow("calculation_snapshots", {{"id", "s1"}, {"project_id", "p1"}});
        insertRow("ava_tenders", {{"id", "t1"}, {"project_id", "p1"}, {"source_snapshot_id", "s1"}});
        insertRow("ava_bidders", {{"id", "b1"}, {"project_id", "p1"}});
        insertRow("ava_offers", {{"id", "o1"}, {"tender_id", "t1"}, {"bidder_id", "b1"}});
        insertRow("ava_awards", {{"id", "a1"}, {"tender_id", "t1"}, {"offer_id", "o1"}, {"bidder_id", "b1"}});
        // The contract names four earlier rows that have to fit together: award a1 belongs to
        // tender t1 and bidder b1, the same two that the contract gives.
        insertRow("ava_contracts",
                  {{"id", "c1"}, {"project_id", "p1"}, {"tender_id", "t1"}, {"award_id", "a1"}, {"bidder_id", "b1"}});
        // Sets no paid amount. The rerun test depends on this, as it expects no payment row for
        // i1; the payment test sets its 500 by a separate UPDATE.
        insertRow("ava_invoices", {{"id", "i1"}, {"project_id", "p1"}, {"contract_id", "c1"}});
    }

    // Writes the whole schema as text, one line per object in the form type|name|tbl_name|sql.
    // Since sql holds the CREATE text, two equal dumps mean that neither the set of objects nor a
    // definition differs. The indexes that SQLite makes itself for unique keys have NULL there and
    // end in an empty field.
    static QStringList masterDump()
    {
        QStringList lines;
        // Without the sort, sqlite_master promises no row order, and two dumps of the same schema
        // might not compare equal with ==.
        for (const ZarnRow& row :
             db().rawQuery(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name")))
            lines.append(QStringList{row.value("type").toString(), row.value("name").toString(),
                                     row.value("tbl_name").toString(), row.value("sql").toString()}
                             .join(QLatin1Char('|')));
        return lines;
    }
};

// Compares the table names first and then the columns table by table. Both directions count: a
// table or column that exists on one side alone fails. Column types, defaults and constraints are
// not looked at here.
TEST_F(SchemaTest, NewFileHoldsEveryTableWithItsColumnsInOrder)
{
    QStringList expectedNames;
    for (const TableColumns& t : expectedTables)
        expectedNames.append(QString::fromLatin1(t.table));
    // Guards the list itself against a lost or doubled entry and stops the test at once, as the
    // comparisons below would then mean little. The number has to go up with each table added to
    // the list.
    ASSERT_EQ(expectedNames.size(), 101);

    // SQLite creates sqlite_sequence by itself for AUTOINCREMENT tables, so it does not belong to
    // the expected names. Another internal table, such as sqlite_stat1 after an ANALYZE, would
    // show up as an extra one.
    QStringList actual = names(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"));
    // The list is not kept in alphabetical order, while the query returns sorted names. Both sorts
    // go by character code for these ASCII names and so agree.
    QStringList sortedExpected = expectedNames;
    sortedExpected.sort();
    EXPECT_EQ(actual, sortedExpected);

    for (const TableColumns& t : expectedTables) {
        QStringList expectedColumns;
        for (const char* c : t.columns)
            expectedColumns.append(QString::fromLatin1(c));
        // cid is the position of a column in its table, counted from 0. The table name is a string
        // argument of the table-valued function, hence the single quotes. An unknown table yields
        // no rows rather than an error, and the comparison then shows an empty list.
        const QStringList columns =
            names(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(t.table));
        // EXPECT instead of ASSERT lets the loop go on, so one run reports each table that
        // deviates, labelled with its name.
        EXPECT_EQ(columns, expectedColumns) << t.table;
    }
}

// Checks indexes, write-once triggers and sync triggers, and then the state a new database starts
// in, including its seeded rows. The three groups are told apart by the prefixes idx_, trg_ and
// sync_, so an index or trigger with another prefix is not seen here.
TEST_F(SchemaTest, NewFileHoldsEveryNamedIndexAndTrigger)
{
    QStringList expected;
    for (const char* name : expectedIndexes)
        expected.append(QString::fromLatin1(name));
    expected.sort();
    // In LIKE an underscore matches any single character, so it is escaped to stand for itself;
    // the doubled backslash of the C++ literal reaches SQLite as one. The prefix also keeps out
    // the sqlite_autoindex_ entries that SQLite makes for primary and unique keys.
    EXPECT_EQ(names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx\\_%' "
                                   "ESCAPE '\\' ORDER BY name")),
              expected);

    QStringList triggers;
    for (const WriteOnceTrigger& t : writeOnceTriggers)
        triggers.append(QString::fromLatin1(t.name));
    triggers.sort();
    EXPECT_EQ(names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'trg\\_%' "
                                   "ESCAPE '\\' ORDER BY name")),
              triggers);

    // Fetched apart from the others, because the expected names are not listed but worked out
    // below from syncTables().
    const QStringList syncTriggers =
        names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync\\_%' "
                             "ESCAPE '\\' ORDER BY name"));
    int synced = 0;
    for (const SyncTable& entry : syncTables()) {
        const QString table = QString::fromLatin1(entry.table);
        // A synchronised table has three triggers, named sync_, table and suffix in a row. For
        // trades that gives sync_trades_ai, sync_trades_au and sync_trades_ad.
        for (const char* suffix : {"_ai", "_au", "_ad"}) {
            const bool present = syncTriggers.contains(QStringLiteral("sync_") + table + QLatin1String(suffix));
            // Works in both directions: a table outside createdAfterSyncStep must have its
            // triggers, and one inside must lack them. fee_invoices is in the set, so finding
            // sync_fee_invoices_ai in a new file fails the test. Moving a table within the create
            // order may therefore mean adding it to the set or taking it out.
            EXPECT_EQ(present, !createdAfterSyncStep.contains(table)) << table.toStdString() << suffix;
        }
        if (!createdAfterSyncStep.contains(table))
            ++synced;
    }
    // The loop looks up just the names it builds itself, so this total is what exposes a sync_
    // trigger of a table that syncTables() does not list. Ten tables with triggers, for instance,
    // must give exactly 30.
    EXPECT_EQ(syncTriggers.size(), synced * 3);

    // integrity_check answers with the single text ok when it finds nothing wrong, and with
    // descriptions of the problems otherwise.
    EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // foreign_key_check returns one row for each broken reference, so an empty result means that
    // the seeded rows refer to rows that exist.
    EXPECT_TRUE(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    // The test inserts no trades, so these come with the new file. The rerun test expects the same
    // 41, and a change to the seeded trades touches both places.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM trades")).toInt(), 41);
    // A new file starts muted: change triggers are installed but record nothing until the flag
    // becomes 0. The last test in this suite builds on this start value.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT muted FROM sync_control WHERE id = 1")).toInt(), 1);
}

// Puts one row into each write-once table and then tries to change or delete it. A row trigger
// fires for affected rows, so without these rows the statements would succeed with nothing to do,
// and the test would fail for lack of a message.
TEST_F(SchemaTest, WriteOnceRecordsRefuseUpdateAndDelete)
{
    insertContractChain();
    // The id w is the same in each of these tables, so one SQL pattern fits them all. This works
    // because an id has to be unique just within its own table.
    insertRow("ava_invoice_payments", {{"id", "w"}, {"invoice_id", "i1"}});
    insertRow("ava_invoice_snapshots", {{"id", "w"}, {"invoice_id", "i1"}});
    insertRow("ava_invoice_audit_events", {{"id", "w"}, {"invoice_id", "i1"}});
    insertRow("ava_invoice_credit_notes", {{"id", "w"}, {"invoice_id", "i1"}});
    insertRow("project_budget_revisions", {{"id", "w"}, {"project_id", "p1"}});
    // Refers to revision w from the line above, so the two cannot swap places; w is here both the
    // item's own id and that of its parent.
    insertRow("project_budget_revision_items", {{"id", "w"}, {"revision_id", "w"}, {"zarn_id", "z1"}});
    insertRow("project_controlling_snapshots", {{"id", "w"}, {"project_id", "p1"}});
    // The task is not write-once itself. It is here because the baseline item below refers to it.
    insertRow("schedule_tasks", {{"id", "task"}, {"project_id", "p1"}, {"code", "A"}});
    insertRow("schedule_baselines", {{"id", "w"}, {"project_id", "p1"}});
    insertRow("schedule_baseline_items", {{"id", "w"}, {"baseline_id", "w"}, {"task_id", "task"}});

    for (const WriteOnceTrigger& t : writeOnceTriggers) {
        // Setting id to itself alters no value, yet SQLite fires an UPDATE trigger for a matched
        // row whether or not a value differs. The row would thus stay as it was even if the
        // trigger were missing.
        const QString sql = t.update ? QStringLiteral("UPDATE %1 SET id = id WHERE id = 'w'").arg(t.table)
                                     : QStringLiteral("DELETE FROM %1 WHERE id = 'w'").arg(t.table);
        // Checking the text, and not merely that an error came, rules out a refusal by some other
        // constraint. The umlaut in the messages takes two bytes in UTF-8; fromLatin1 would turn
        // it into two wrong characters and match nothing.
        EXPECT_TRUE(failure(sql).contains(QString::fromUtf8(t.message))) << t.name;
        // The table holds the single row w, so a count of 1 proves that the refused statement took
        // nothing away. The row is then still there for the second entry of the same table.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.table)).toInt(), 1) << t.name;
    }
    // The project and the invoice cannot go while such records refer to them.
    EXPECT_FALSE(failure(QStringLiteral("DELETE FROM ava_invoices WHERE id = 'i1'")).isEmpty());
    // A refusal is enough here and no particular text is asked for, since several constraints
    // could be the one that stops the delete. The w rows still exist at this point, because the
    // deletes in the loop were refused.
    EXPECT_FALSE(failure(QStringLiteral("DELETE FROM projects WHERE id = 'p1'")).isEmpty());
}

// Feeds the schema rows that it has to refuse and sets valid neighbours beside several of them.
// The valid ones show that a refusal comes from the value under test and not from a column the
// rows have in common. They also stay in the database as partners for later clashes.
TEST_F(SchemaTest, ChecksAndUniqueKeysHoldInSql)
{
    insertContractChain();
    // Bidder b1 already has offer o1 for tender t1. The free id o2 keeps the primary key out of
    // it, so what clashes is a second offer by one bidder for one tender.
    EXPECT_FALSE(insertFailure("ava_offers", {{"id", "o2"}, {"tender_id", "t1"}, {"bidder_id", "b1"}}).isEmpty());
    EXPECT_FALSE(
        insertFailure("ava_awards", {{"id", "a2"}, {"tender_id", "t1"}, {"offer_id", "o1"}, {"bidder_id", "b1"}})
            .isEmpty());

    // Two tasks with different codes, needed as the ends of the dependencies below.
    insertRow("schedule_tasks", {{"id", "k1"}, {"project_id", "p1"}, {"code", "A"}});
    insertRow("schedule_tasks", {{"id", "k2"}, {"project_id", "p1"}, {"code", "B"}});
    // A task cannot depend on itself: k1 is both predecessor and successor. As the row is refused,
    // d0 stays free for the next try.
    EXPECT_FALSE(insertFailure("schedule_dependencies",
                               {{"id", "d0"}, {"project_id", "p1"}, {"predecessor_id", "k1"}, {"successor_id", "k1"}})
                     .isEmpty());
    // The two ends are valid now, which leaves the relation type XX as the reason for the refusal.
    EXPECT_FALSE(insertFailure("schedule_dependencies", {{"id", "d0"},
                                                         {"project_id", "p1"},
                                                         {"predecessor_id", "k1"},
                                                         {"successor_id", "k2"},
                                                         {"relation_type", "XX"}})
                     .isEmpty());
    // Leaves out relation_type and is accepted, so a dependency is valid without it. This row is
    // the counterpart to the two refusals before and the partner that d2 clashes with.
    EXPECT_TRUE(insertFailure("schedule_dependencies",
                              {{"id", "d1"}, {"project_id", "p1"}, {"predecessor_id", "k1"}, {"successor_id", "k2"}})
                    .isEmpty());
    // Same project and ends as d1 under a new id. Both rows leave the type out, so this says
    // nothing about a second dependency of a different type.
    EXPECT_FALSE(insertFailure("schedule_dependencies",
                               {{"id", "d2"}, {"project_id", "p1"}, {"predecessor_id", "k1"}, {"successor_id", "k2"}})
                     .isEmpty());
    // Probes the limits of progress: 101 and -1 are refused and 100 is accepted, so the upper
    // limit includes 100. All three tries can use k3 and code C because the two refused rows are
    // not stored.
    EXPECT_FALSE(insertFailure("schedule_tasks", {{"id", "k3"}, {"project_id", "p1"}, {"code", "C"}, {"progress", 101}})
                     .isEmpty());
    EXPECT_FALSE(insertFailure("schedule_tasks", {{"id", "k3"}, {"project_id", "p1"}, {"code", "C"}, {"progress", -1}})
                     .isEmpty());
    EXPECT_TRUE(insertFailure("schedule_tasks", {{"id", "k3"}, {"project_id", "p1"}, {"code", "C"}, {"progress", 100}})
                    .isEmpty());

    // The kind is limited to certain values: bug is not among them, while task and defect pass
    // below.
    EXPECT_FALSE(insertFailure("project_issues", {{"id", "x"}, {"project_id", "p1"}, {"kind", "bug"}}).isEmpty());
    // Sequence numbers are unique per kind: task 1 and defect 1 stand side by side in project p1.
    // A second task 1 then clashes with q1 although its id q3 is new.
    insertRow("project_issues", {{"id", "q1"}, {"project_id", "p1"}, {"kind", "task"}, {"sequence_number", 1}});
    insertRow("project_issues", {{"id", "q2"}, {"project_id", "p1"}, {"kind", "defect"}, {"sequence_number", 1}});
    EXPECT_FALSE(
        insertFailure("project_issues", {{"id", "q3"}, {"project_id", "p1"}, {"kind", "task"}, {"sequence_number", 1}})
            .isEmpty());
    // Legacy ids clash only when both parts are set.
    insertRow("project_issues", {{"id", "l1"},
                                 {"project_id", "p1"},
                                 {"kind", "task"},
                                 {"sequence_number", 2},
                                 {"legacy_source", "planviewer"},
                                 {"legacy_id", "7"}});
    // Sequence number 3 is still free for tasks, so the clash with l1 lies in the pair of
    // planviewer and 7.
    EXPECT_FALSE(insertFailure("project_issues", {{"id", "l2"},
                                                  {"project_id", "p1"},
                                                  {"kind", "task"},
                                                  {"sequence_number", 3},
                                                  {"legacy_source", "planviewer"},
                                                  {"legacy_id", "7"}})
                     .isEmpty());
    // Shares its source with l1 but has no legacy_id, and the number 4 is free, so nothing stands
    // against it.
    EXPECT_TRUE(insertFailure("project_issues", {{"id", "l3"},
                                                 {"project_id", "p1"},
                                                 {"kind", "task"},
                                                 {"sequence_number", 4},
                                                 {"legacy_source", "planviewer"}})
                    .isEmpty());

    EXPECT_FALSE(insertFailure("viewer_assets", {{"id", "v"}, {"project_id", "p1"}, {"asset_type", "png"}}).isEmpty());
    EXPECT_FALSE(insertFailure("plan_revisions", {{"id", "r"}, {"plan_id", "x"}, {"is_current", 2}}).isEmpty());
    // P-1 already belongs to p1 from the contract chain, and a project number can be used once.
    EXPECT_FALSE(insertFailure("projects", {{"id", "p2"}, {"number", "P-1"}}).isEmpty());
    EXPECT_FALSE(
        insertFailure("controlling_budget_transfers", {{"id", "bt"}, {"project_id", "p1"}, {"amount", 0}}).isEmpty());
}

// Shows that the create steps can run over an existing database: they have to cope with objects
// that are already there and must not seed rows twice. Three dumps are compared: the new file, the
// state after the cloud triggers, and the state after the rerun.
TEST_F(SchemaTest, RunningTheCreateStepsAgainChangesNothing)
{
    insertContractChain();
    const QStringList fresh = masterDump();
    // The cloud service installs the triggers of the tables made after the sync step at its start.
    db().transaction([](ZarnExecutor& tx) { CloudSync::installTriggers(tx); });
    const QStringList full = masterDump();
    // A line that is new, or whose CREATE text has changed, is missing from fresh as a whole. Both
    // cases therefore land in the check, where just a sync trigger of one of the late tables is
    // let through.
    for (const QString& entry : full) {
        if (!fresh.contains(entry)) {
            // Fields count from 0, so in trigger|sync_fee_invoices_ai|fee_invoices|... field 2 is
            // fee_invoices. Bars inside the SQL text do no harm, as sql is the last field.
            const QString table = entry.section(QLatin1Char('|'), 2, 2);
            EXPECT_TRUE(entry.startsWith(QStringLiteral("trigger|sync_")) && createdAfterSyncStep.contains(table))
                << entry.toStdString();
        }
    }
    // The loop judges what was added, this line how much: 15 late tables with three triggers each
    // must add 45 lines, so a table left without triggers is noticed.
    EXPECT_EQ(full.size(), fresh.size() + createdAfterSyncStep.size() * 3);

    // The steps run in the order createSlots() gives them and within one transaction. An exception
    // from a step leaves the lambda and ends the test.
    db().transaction([](ZarnExecutor& tx) {
        for (const ZarnSchema::CreateSlot& slot : ZarnSchema::createSlots()) {
            // A slot may come without a function, and calling an empty one would be an error, so
            // it is passed over.
            if (slot.run)
                slot.run(tx);
        }
    });
    // The yardstick is full and not fresh, since the cloud triggers stay installed. Equality also
    // proves that the rerun neither drops them nor replaces them with different text.
    EXPECT_EQ(masterDump(), full);
    // An unchanged schema does not show that the data stayed put, so row counts are checked as
    // well: the seeded trades are not doubled and the control row stays single.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM trades")).toInt(), 41);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_control")).toInt(), 1);
    // Invoice i1 has no paid amount to derive a payment from, and no plan revision exists that
    // could become a viewer asset, so both tables must stay empty.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_payments")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM viewer_assets")).toInt(), 0);
}

// Covers four kinds of plan revision: r1 has a PDF path in capitals and r2 one in small letters,
// and both become assets; r3 is a dwg and r4 has no path, so both are passed over.
TEST_F(SchemaTest, UnifiedLinkBuilderAddsPdfRevisionsAsViewerAssets)
{
    insertRow("projects", {{"id", "p1"}, {"number", "P-1"}});
    insertRow("plans", {{"id", "pl1"}, {"project_id", "p1"}, {"number", "A-101"}, {"title", "Grundriss EG"}});
    // The empty title checks that the asset title is then the bare number, A-102, without a
    // dangling dash.
    insertRow("plans", {{"id", "pl2"}, {"project_id", "p1"}, {"number", "A-102"}, {"title", ""}});
    insertRow("plan_revisions", {{"id", "r1"},
                                 {"plan_id", "pl1"},
                                 {"local_path", "C:/Plaene/EG.PDF"},
                                 {"checksum", "abc"},
                                 {"created_at", "2024-02-01T10:00:00.000Z"}});
    // Gives neither checksum nor created_at, unlike r1, to cover a revision with missing values.
    insertRow("plan_revisions", {{"id", "r2"}, {"plan_id", "pl2"}, {"local_path", "/p/og.pdf"}});
    insertRow("plan_revisions", {{"id", "r3"}, {"plan_id", "pl1"}, {"local_path", "/p/eg.dwg"}});
    insertRow("plan_revisions", {{"id", "r4"}, {"plan_id", "pl1"}});

    db().transaction([](ZarnExecutor& tx) { ZarnSchema::createUnifiedCoreLinkSchema(tx); });
    // The second run meets the assets made by the first and has to leave them as they are, without
    // a key error or further rows.
    db().transaction([](ZarnExecutor& tx) { ZarnSchema::createUnifiedCoreLinkSchema(tx); });

    // Sorting by id puts pdf:r1 before pdf:r2, which fixes what assets[0] and assets[1] stand for.
    const ZarnRows assets = db().rawQuery(QStringLiteral("SELECT * FROM viewer_assets ORDER BY id"));
    // Stops on a wrong count, because the lines below index into the list.
    ASSERT_EQ(assets.size(), 2);
    // The id is pdf: followed by the revision id, so a revision leads to the same asset id on each
    // run.
    EXPECT_EQ(assets[0].value("id").toString(), QStringLiteral("pdf:r1"));
    EXPECT_EQ(assets[0].value("title").toString(), QString::fromUtf8("A-101 – Grundriss EG"));
    EXPECT_EQ(assets[0].value("asset_type").toString(), QStringLiteral("pdf"));
    EXPECT_EQ(assets[0].value("checksum").toString(), QStringLiteral("abc"));
    // The asset takes over the time of its revision instead of the time of the run, which lets the
    // test compare an exact value.
    EXPECT_EQ(assets[0].value("updated_at").toString(), QStringLiteral("2024-02-01T10:00:00.000Z"));
    EXPECT_EQ(assets[1].value("title").toString(), QStringLiteral("A-102"));
    // NULL and an empty string would both pass, as toString() turns NULL into a null QString,
    // which equals an empty one.
    EXPECT_EQ(assets[1].value("checksum").toString(), QString());
}

// The builder turns a paid amount stored on an invoice into a payment row. i1 with 500 gets one,
// i2 without a paid amount gets none, and the repeated run adds nothing.
TEST_F(SchemaTest, InvoiceRevisionBuilderBooksPaidAmountsOnce)
{
    insertContractChain();
    // Clearing payment_date forces the builder to take the date from elsewhere, and the fixed
    // updated_at makes that source recognisable. The UPDATE goes through because ava_invoices is
    // not one of the write-once tables.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 500, payment_date = NULL, "
                                "updated_at = '2024-03-01T08:00:00.000Z' WHERE id = 'i1'"));
    insertRow("ava_invoices", {{"id", "i2"}, {"project_id", "p1"}, {"contract_id", "c1"}});
    db().transaction([](ZarnExecutor& tx) { ZarnSchema::createAvaInvoiceRevisionSchema(tx); });
    // Payment rows refuse UPDATE and DELETE, so a doubled booking could not simply be taken back.
    // The second run has to recognise that i1 is already booked.
    db().transaction([](ZarnExecutor& tx) { ZarnSchema::createAvaInvoiceRevisionSchema(tx); });

    const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_payments"));
    ASSERT_EQ(rows.size(), 1);
    // Carries the invoice id, so the same invoice leads to the same payment id on each run.
    EXPECT_EQ(rows[0].value("id").toString(), QStringLiteral("legacy-payment:i1"));
    EXPECT_EQ(rows[0].value("booking_no").toInt(), 1);
    EXPECT_DOUBLE_EQ(rows[0].value("amount").toDouble(), 500.0);
    // With no payment_date, the booking falls back to the invoice's updated_at. created_at gets
    // the same value and not the time of the run.
    EXPECT_EQ(rows[0].value("payment_date").toString(), QStringLiteral("2024-03-01T08:00:00.000Z"));
    EXPECT_EQ(rows[0].value("created_at").toString(), QStringLiteral("2024-03-01T08:00:00.000Z"));
    // The test supplies none of the texts checked from here on, so they are fixed wording from the
    // schema side. They end up as stored data, and a change of wording has to be made in both
    // places.
    EXPECT_EQ(rows[0].value("note").toString(), QStringLiteral("Migration aus kumuliertem Zahlbetrag"));
    EXPECT_EQ(rows[0].value("payment_method").toString(), QString::fromUtf8("Banküberweisung"));
    EXPECT_EQ(rows[0].value("created_by").toString(), QStringLiteral("Lokaler Benutzer"));
}

// Inserts rows with muted at 1 and again at 0 and looks at what reaches sync_outbox. Changes made
// while muted are not caught up later: the project and the task counter do not appear after the
// switch.
TEST_F(SchemaTest, ChangeTriggersRecordOnlyWhileUnmuted)
{
    insertRow("projects", {{"id", "p1"}, {"number", "P-1"}});
    // Uses the same table as the first insert after the switch, so the empty outbox cannot be put
    // down to a table without triggers.
    insertRow("project_issue_counters", {{"project_id", "p1"}, {"kind", "task"}});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toInt(), 0);

    // Changing the flag is enough; the triggers need not be installed again.
    db().execute(QStringLiteral("UPDATE sync_control SET muted = 0 WHERE id = 1"));
    // This table is keyed by project_id and kind, which shows how row_key joins several key
    // columns: p1 and defect become p1|defect.
    insertRow("project_issue_counters", {{"project_id", "p1"}, {"kind", "defect"}});
    insertRow("trades", {{"id", "trade_x"}, {"name", "X"}});
    const ZarnRows rows =
        db().rawQuery(QStringLiteral("SELECT table_name, row_key, scope_id, created_at FROM sync_outbox ORDER BY id"));
    // Two inserts, two entries. A third would mean that a muted change or the switch itself had
    // been recorded.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("row_key").toString(), QStringLiteral("p1|defect"));
    EXPECT_EQ(rows[0].value("scope_id").toString(), QStringLiteral("p1"));
    // The time differs from run to run, so just the closing Z is checked, the ISO 8601 mark for
    // UTC.
    EXPECT_TRUE(rows[0].value("created_at").toString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(rows[1].value("table_name").toString(), QStringLiteral("trades"));
    // The trade is tied to no project, so its scope is empty, while the counter above carries p1.
    EXPECT_EQ(rows[1].value("scope_id").toString(), QString());
}

} // namespace
