// Tables of the project issues and of the document folder tree.
#include "core/data/issues/issue_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

void createDocumentFoldersTable(ZarnExecutor& tx)
{
    // parent_id has no REFERENCES clause, so the database accepts a parent that does not exist or
    // belongs to another project; code that moves or deletes folders must keep the tree whole
    // itself.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS document_folders (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        parent_id TEXT,
        name TEXT NOT NULL,
        is_system INTEGER NOT NULL DEFAULT 0 CHECK(is_system IN (0, 1)),
        sort_order INTEGER NOT NULL DEFAULT 0))"));
    // Finds the children of one parent within a project already in sort_order.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_document_folders_project ON document_folders(project_id, "
                              "parent_id, sort_order)"));
}

// Builds the issue tables and their indexes, each with IF NOT EXISTS, so running it again keeps
// existing data. For the same reason a column added here does not reach a table that already
// exists; that takes a separate step such as IssueLinker::upgradeSchema().
void createProjectIssuesSchema(ZarnExecutor& tx)
{
    // The composite key allows one counter per project and kind, so tasks, defects and RFIs are
    // counted separately.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issue_counters (
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        last_number INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY(project_id, kind)))"));
    // The UNIQUE clause lets task 1 and defect 1 stand side by side in a project but refuses a
    // second task 1. The CHECK limits kind to three values, while status and priority accept any
    // text, so their writers must keep to known codes.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issues (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        kind TEXT NOT NULL CHECK(kind IN ('task','defect','rfi')),
        sequence_number INTEGER NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        description TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'open',
        priority TEXT NOT NULL DEFAULT 'normal',
        responsible TEXT NOT NULL DEFAULT '',
        trade TEXT NOT NULL DEFAULT '',
        due_at TEXT,
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_by TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL,
        legacy_source TEXT NOT NULL DEFAULT '',
        legacy_id TEXT NOT NULL DEFAULT '',
        payload_json TEXT NOT NULL DEFAULT '{}',
        UNIQUE(project_id, kind, sequence_number)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_issues_scope ON project_issues(project_id, kind, status, due_at)"));
    // A partial index: rows with both legacy fields filled must be unique within the project, so
    // the same source and id cannot be stored twice. One blank field exempts a row, and blank is
    // the default, so issues without a legacy origin do not collide.
    tx.execute(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_project_issues_legacy ON project_issues(project_id, "
                       "legacy_source, legacy_id) WHERE legacy_source <> '' AND legacy_id <> ''"));
    // Plan, document, page and coordinates may all be NULL, so a reader must check which are set.
    // room_id has no foreign key and can outlast its room until the location is linked again.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issue_locations (
        id TEXT PRIMARY KEY,
        issue_id TEXT NOT NULL REFERENCES project_issues(id) ON DELETE CASCADE,
        source_type TEXT NOT NULL,
        plan_id TEXT,
        plan_revision_id TEXT,
        plan_path TEXT NOT NULL DEFAULT '',
        document_id TEXT,
        document_revision_id TEXT,
        page_number INTEGER,
        x REAL,
        y REAL,
        room_id TEXT,
        label TEXT NOT NULL DEFAULT '',
        payload_json TEXT NOT NULL DEFAULT '{}'))"));
    // With issue_id in front, the index also serves the cascade, which has to find the locations
    // of a deleted issue.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_issue_locations_issue ON project_issue_locations(issue_id, source_type)"));
    // body has no default: an insert must supply it, though an empty text passes NOT NULL.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issue_comments (
        id TEXT PRIMARY KEY,
        issue_id TEXT NOT NULL REFERENCES project_issues(id) ON DELETE CASCADE,
        author TEXT NOT NULL DEFAULT '',
        body TEXT NOT NULL,
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_issue_comments_issue ON project_issue_comments(issue_id, created_at)"));
    // The history goes with its issue: deleting the issue row cascades to these entries, so a
    // record that must survive cannot live here alone.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issue_history (
        id TEXT PRIMARY KEY,
        issue_id TEXT NOT NULL REFERENCES project_issues(id) ON DELETE CASCADE,
        actor TEXT NOT NULL DEFAULT '',
        action TEXT NOT NULL,
        details TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_issue_history_issue ON project_issue_history(issue_id, created_at)"));
    // Holds only the path and details of an attachment. The cascade removes this row, not the file
    // at local_path, which needs its own cleanup.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_issue_attachments (
        id TEXT PRIMARY KEY,
        issue_id TEXT NOT NULL REFERENCES project_issues(id) ON DELETE CASCADE,
        file_name TEXT NOT NULL,
        local_path TEXT NOT NULL,
        mime_type TEXT NOT NULL DEFAULT '',
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_issue_attachments_issue ON project_issue_attachments(issue_id, created_at)"));
}

} // namespace ZarnSchema
