-- zarn_push in fewer passes: the call's JSON is read once (the fields as JSON values, the data as
-- its text was sent), checked and decided in one statement, the accepted changes handed to the
-- storing statement unsorted with their positions, and the stored versions of unchanged rows
-- looked up only when there are such rows. What it stores and answers stays the same.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE OR REPLACE FUNCTION zarn.zarn_push(p_changes json) RETURNS json
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_name text := coalesce(nullif(btrim(v_user.user_metadata ->> 'display_name'), ''), v_user.email);
    v_session uuid := zarn.zarn_session();
    v_my_projects text[] := zarn.zarn_my_projects();
    v_led_projects text[] := zarn.zarn_led_projects();
    v_companies text[] := zarn.zarn_my_companies()::text[];
    v_managed text[] := zarn.zarn_managed_companies()::text[];
    v_bad bigint;
    v_applied integer;
    v_denied json;
    v_version bigint;
    a_type text[];
    a_scope text[];
    a_table text[];
    a_key text[];
    a_data json[];
    a_deleted boolean[];
    a_firm text[];
    a_pos bigint[];
BEGIN
    IF p_changes IS NULL OR json_typeof(p_changes) <> 'array' THEN
        PERFORM zarn.zarn_refuse(400, 'p_changes muss eine Liste von Änderungen sein.');
    END IF;

    WITH e AS (
        SELECT t.pos, t.e, json_typeof(t.e) = 'object' AS is_object
          FROM json_array_elements(p_changes) WITH ORDINALITY AS t(e, pos)),
    f AS (
        SELECT e.pos, e.e, e.is_object, r.*
          FROM e, json_to_record(CASE WHEN e.is_object THEN e.e ELSE '{}' END)
                  AS r(scope_type json, scope_id json, "table" json, key json, data json, deleted json)),
    g AS (
        SELECT f.*, f.scope_type #>> '{}' AS s_type, f.scope_id #>> '{}' AS s_scope, f."table" #>> '{}' AS s_table,
               f.key #>> '{}' AS s_key,
               CASE WHEN json_typeof(f.deleted) = 'boolean' THEN (f.deleted #>> '{}')::boolean ELSE false END AS s_deleted
          FROM f),
    c AS (
        SELECT g.pos, g.s_type AS scope_type, g.s_scope AS scope_id, g.s_table AS table_name, g.s_key AS row_key,
               g.s_deleted AS deleted, CASE WHEN g.s_deleted THEN NULL ELSE g.data END AS data,
               coalesce(NOT g.is_object
                        OR json_typeof(g.scope_type) IS DISTINCT FROM 'string'
                        OR json_typeof(g.scope_id) IS DISTINCT FROM 'string'
                        OR json_typeof(g."table") IS DISTINCT FROM 'string'
                        OR json_typeof(g.key) IS DISTINCT FROM 'string'
                        -- A JSON null reads as no value: "deleted": null is refused as before.
                        OR CASE WHEN g.deleted IS NULL THEN g.e -> 'deleted' IS NOT NULL
                                ELSE json_typeof(g.deleted) <> 'boolean' END
                        OR json_typeof(g.data) <> 'object'
                        OR g.s_type NOT IN ('project', 'company') OR g.s_scope = '' OR char_length(g.s_scope) > 200
                        OR g.s_table = '' OR char_length(g.s_table) > 200 OR char_length(g.s_key) > 2000
                        OR (NOT g.s_deleted AND g.data IS NULL), false) AS bad
          FROM g),
    scopes AS (SELECT DISTINCT scope_type, scope_id FROM c WHERE NOT bad),
    -- What the caller may do in each scope.
    r AS MATERIALIZED (
        SELECT s.scope_type, s.scope_id,
               s.scope_type = 'project' AND s.scope_id = ANY (v_led_projects) AS lead,
               CASE WHEN s.scope_type = 'project'
                    THEN EXISTS (SELECT 1 FROM zarn.projects p WHERE p.id = s.scope_id AND p.company_id::text = ANY (v_managed))
                    ELSE s.scope_id = ANY (v_managed) END AS manager,
               CASE WHEN s.scope_type = 'project'
                    THEN s.scope_id = ANY (v_led_projects)
                         OR (s.scope_id = ANY (v_my_projects) AND EXISTS (
                             SELECT 1 FROM zarn.project_members pm
                              WHERE pm.project_id = s.scope_id AND pm.user_id = v_user.id AND pm.role = 'member'))
                    ELSE s.scope_id = ANY (v_companies) END AS writer,
               ARRAY(SELECT f FROM zarn.project_members pm, json_array_elements_text(pm.functions) f
                      WHERE s.scope_type = 'project' AND pm.project_id = s.scope_id AND pm.user_id = v_user.id) AS mine,
               ARRAY(SELECT DISTINCT f FROM zarn.project_members pm, json_array_elements_text(pm.functions) f
                      WHERE s.scope_type = 'project' AND pm.project_id = s.scope_id) AS taken,
               coalesce(CASE WHEN s.scope_type = 'project'
                             THEN coalesce(nullif((SELECT pm.firm FROM zarn.project_members pm
                                                    WHERE pm.project_id = s.scope_id AND pm.user_id = v_user.id), ''),
                                           (SELECT co.name FROM zarn.projects p JOIN zarn.companies co ON co.id = p.company_id
                                             WHERE p.id = s.scope_id AND co.id::text = ANY (v_companies)))
                             ELSE (SELECT co.name FROM zarn.companies co
                                    WHERE co.id::text = s.scope_id AND s.scope_id = ANY (v_companies)) END, '') AS firm
          FROM scopes s),
    d AS MATERIALIZED (
        SELECT c.*, r.firm, zarn.zarn_sync_area(c.table_name) AS area,
               CASE
                   WHEN NOT r.writer THEN 'deny'
                   WHEN c.scope_type = 'project' AND c.table_name = 'ws.project' THEN CASE WHEN r.lead THEN 'ok' ELSE 'deny' END
                   WHEN c.scope_type = 'project' AND zarn.zarn_sync_area(c.table_name) = ANY (r.taken) AND NOT r.manager
                        AND NOT (zarn.zarn_sync_area(c.table_name) = ANY (r.mine) OR 'projektleitung' = ANY (r.mine)) THEN 'area'
                   WHEN c.scope_type = 'company' AND c.table_name = 'cp.profile' AND NOT r.manager THEN 'deny'
                   -- Write-once tables keep their first content: the stored one, else the call's first.
                   WHEN zarn.zarn_sync_write_once(c.table_name) AND EXISTS (
                        SELECT 1 FROM (
                            SELECT s.deleted, s.data FROM zarn.sync_rows s
                             WHERE s.scope_type = c.scope_type AND s.scope_id = c.scope_id
                               AND s.table_name = c.table_name AND s.row_key = c.row_key
                            UNION ALL
                            (SELECT e.deleted, e.data FROM c e
                              WHERE e.scope_type = c.scope_type AND e.scope_id = c.scope_id AND e.table_name = c.table_name
                                AND e.row_key = c.row_key AND e.pos < c.pos
                                AND NOT EXISTS (SELECT 1 FROM zarn.sync_rows s
                                                 WHERE s.scope_type = c.scope_type AND s.scope_id = c.scope_id
                                                   AND s.table_name = c.table_name AND s.row_key = c.row_key)
                              ORDER BY e.pos LIMIT 1)) first
                         WHERE NOT (first.deleted AND c.deleted)
                           AND (first.deleted <> c.deleted OR first.data::jsonb IS DISTINCT FROM c.data::jsonb)) THEN 'deny'
                   ELSE 'ok'
               END AS verdict
          FROM c JOIN r USING (scope_type, scope_id)
         WHERE NOT c.bad)
    -- One aggregation: the arrays follow the same row order, each change keeps its position.
    SELECT (SELECT min(pos) FROM c WHERE bad),
           count(*) FILTER (WHERE verdict = 'ok'),
           coalesce(json_agg(json_build_object('scope_id', scope_id, 'table', table_name, 'key', row_key,
                                               'area', CASE WHEN verdict = 'area' THEN area END) ORDER BY pos)
                        FILTER (WHERE verdict <> 'ok'), '[]'),
           array_agg(scope_type) FILTER (WHERE verdict = 'ok'),
           array_agg(scope_id) FILTER (WHERE verdict = 'ok'),
           array_agg(table_name) FILTER (WHERE verdict = 'ok'),
           array_agg(row_key) FILTER (WHERE verdict = 'ok'),
           array_agg(data) FILTER (WHERE verdict = 'ok'),
           array_agg(deleted) FILTER (WHERE verdict = 'ok'),
           array_agg(firm) FILTER (WHERE verdict = 'ok'),
           array_agg(pos) FILTER (WHERE verdict = 'ok')
      INTO v_bad, v_applied, v_denied, a_type, a_scope, a_table, a_key, a_data, a_deleted, a_firm, a_pos
      FROM d;
    IF v_bad IS NOT NULL THEN
        PERFORM zarn.zarn_refuse(400, 'Änderung ' || v_bad || ' ist unvollständig oder falsch aufgebaut.');
    END IF;

    IF v_applied > 0 THEN
        PERFORM zarn.zarn_sync_lock();
        -- The last statement, under the lock: rows that differ get a new version and a history row;
        -- of several changes of one row in the call, the last is stored.
        WITH c AS (
            SELECT DISTINCT ON (scope_type, scope_id, table_name, row_key) *
              FROM unnest(a_type, a_scope, a_table, a_key, a_data, a_deleted, a_firm, a_pos)
                   AS c(scope_type, scope_id, table_name, row_key, data, deleted, firm, pos)
             ORDER BY scope_type, scope_id, table_name, row_key, pos DESC),
        up AS (
            INSERT INTO zarn.sync_rows AS s (scope_type, scope_id, table_name, row_key, version, data, deleted,
                                             session_id, changed_by, changed_at)
            SELECT c.scope_type, c.scope_id, c.table_name, c.row_key, nextval('zarn.sync_version'), c.data, c.deleted,
                   v_session, v_user.id, now()
              FROM c ORDER BY c.pos
            ON CONFLICT (scope_type, scope_id, table_name, row_key) DO UPDATE
               SET version = excluded.version, data = excluded.data, deleted = excluded.deleted,
                   session_id = excluded.session_id, changed_by = excluded.changed_by, changed_at = excluded.changed_at
             WHERE s.deleted <> excluded.deleted
                OR (NOT excluded.deleted AND s.data::jsonb IS DISTINCT FROM excluded.data::jsonb)
            RETURNING s.scope_type, s.scope_id, s.table_name, s.row_key, s.deleted, s.version),
        -- The firm is the scope's.
        firms AS (SELECT DISTINCT scope_type, scope_id, firm FROM c),
        hist AS (
            INSERT INTO zarn.sync_history (scope_type, scope_id, project_id, table_name, row_key, deleted, user_id,
                                           user_name, firm)
            SELECT up.scope_type, up.scope_id, CASE WHEN up.scope_type = 'project' THEN up.scope_id END,
                   up.table_name, up.row_key, up.deleted, v_user.id, v_name, firms.firm
              FROM up JOIN firms USING (scope_type, scope_id)
             ORDER BY up.version
            RETURNING id)
        SELECT CASE WHEN (SELECT count(*) FROM up) = (SELECT count(*) FROM c) THEN (SELECT max(version) FROM up)
                    ELSE greatest((SELECT max(version) FROM up),
                                  (SELECT max(s.version) FROM zarn.sync_rows s
                                     JOIN c USING (scope_type, scope_id, table_name, row_key))) END
          INTO v_version;
    END IF;
    RETURN json_build_object('applied', v_applied, 'version', v_version, 'denied_keys', v_denied);
END
$$;

-- Rows come in bursts (a project's first push brings all of its rows) and pulls page by version
-- right after: with statistics from before the burst, the planner takes a scope of 100,000 rows
-- for a few and sorts all of them for every page. Fresh statistics after every few percent of
-- change keep the pages on the (scope, version) order.
ALTER TABLE zarn.sync_rows SET (autovacuum_analyze_scale_factor = 0.02, autovacuum_analyze_threshold = 1000);
ALTER TABLE zarn.sync_history SET (autovacuum_analyze_scale_factor = 0.05);
