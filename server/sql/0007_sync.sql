-- The synchronised rows of the PCs: one row per (scope, table, key) with a version from one
-- sequence, the change history, and the push function that decides per change who may write it.
-- Versions are stamped under one transaction lock, so they become visible in the order they are
-- numbered and a pull past version v never misses a smaller one committed later.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE SEQUENCE zarn.sync_version AS bigint;

CREATE TABLE zarn.sync_rows (
    scope_type text NOT NULL CHECK (scope_type IN ('project', 'company')),
    scope_id text NOT NULL CHECK (scope_id <> '' AND char_length(scope_id) <= 200),
    table_name text NOT NULL CHECK (table_name <> '' AND char_length(table_name) <= 200),
    row_key text NOT NULL CHECK (char_length(row_key) <= 2000),
    version bigint NOT NULL UNIQUE,
    -- json, not jsonb: the row comes back byte for byte as the PC sent it.
    data json,
    deleted boolean NOT NULL DEFAULT false,
    -- The session (the PC) of the last change; its own pull pages leave the row out.
    session_id uuid,
    changed_by uuid,
    changed_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (scope_type, scope_id, table_name, row_key)
);

-- Pages of one scope by version.
CREATE INDEX sync_rows_scope_version ON zarn.sync_rows (scope_id, version);

CREATE TABLE zarn.sync_history (
    id bigserial PRIMARY KEY,
    scope_type text NOT NULL,
    scope_id text NOT NULL,
    project_id text,
    table_name text NOT NULL,
    row_key text NOT NULL,
    deleted boolean NOT NULL,
    user_id uuid,
    user_name text NOT NULL DEFAULT '',
    firm text NOT NULL DEFAULT '',
    at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX sync_history_scope ON zarn.sync_history (scope_type, scope_id, id);
CREATE INDEX sync_history_project ON zarn.sync_history (project_id, id) WHERE project_id IS NOT NULL;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['sync_rows', 'sync_history'] LOOP
        EXECUTE format('ALTER TABLE zarn.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE zarn.%I FORCE ROW LEVEL SECURITY', t);
        EXECUTE format('REVOKE ALL ON zarn.%I FROM PUBLIC', t);
        EXECUTE format('CREATE POLICY owner_all ON zarn.%I TO zarn_owner USING (true) WITH CHECK (true)', t);
    END LOOP;
END
$$;

-- Written only by the functions below.
GRANT SELECT ON zarn.sync_rows, zarn.sync_history TO zarn_api;
CREATE POLICY scope_read ON zarn.sync_rows FOR SELECT TO zarn_api
    USING ((scope_type = 'project' AND scope_id = ANY ((SELECT zarn.zarn_my_projects())::text[]))
           OR (scope_type = 'company' AND scope_id = ANY ((SELECT zarn.zarn_my_companies())::text[])));
CREATE POLICY scope_read ON zarn.sync_history FOR SELECT TO zarn_api
    USING ((scope_type = 'project' AND scope_id = ANY ((SELECT zarn.zarn_my_projects())::text[]))
           OR (scope_type = 'company' AND scope_id = ANY ((SELECT zarn.zarn_my_companies())::text[])));

-- The session of the request's access token (the server keeps its digest in zarn.access).
CREATE FUNCTION zarn.zarn_session() RETURNS uuid
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT a.session_id FROM zarn.auth_access_tokens a
     WHERE a.token_hash = decode(nullif(current_setting('zarn.access', true), ''), 'hex')
$$;

-- The one lock under which versions are taken from the sequence until the transaction ends.
CREATE FUNCTION zarn.zarn_sync_lock() RETURNS void
    LANGUAGE sql VOLATILE
    AS $$ SELECT pg_advisory_xact_lock(7007001) $$;

-- Tables the PCs keep write-once: a stored row never changes.
CREATE FUNCTION zarn.zarn_sync_write_once(p_table text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    AS $$
    SELECT p_table IN ('ava_invoice_snapshots', 'ava_invoice_audit_events', 'ava_invoice_payments',
                       'ava_invoice_credit_notes', 'project_budget_revisions', 'project_budget_revision_items',
                       'project_controlling_snapshots', 'schedule_baselines', 'schedule_baseline_items')
$$;

-- The project function responsible for a table's data, or null.
CREATE FUNCTION zarn.zarn_sync_area(p_table text) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
    SELECT CASE
        WHEN p_table LIKE 'schedule\_%' THEN 'termine'
        WHEN p_table ~ '^(ava_|cost_|controlling_|calculation_|project_budget_|project_cost_|fee_)'
          OR p_table IN ('historical_cost_prices', 'project_controlling_snapshots') THEN 'kosten'
    END
$$;

-- Stores the accepted changes of p_changes (a list of {scope_type, scope_id, table, key, data,
-- deleted}) and answers {"applied", "version", "denied_keys"}. A change equal to the stored row
-- counts as applied without a new version, so a chunk sent again stores nothing twice. A malformed
-- change refuses the whole call.
CREATE FUNCTION zarn.zarn_push(p_changes json) RETURNS json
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
BEGIN
    IF p_changes IS NULL OR json_typeof(p_changes) <> 'array' THEN
        PERFORM zarn.zarn_refuse(400, 'p_changes muss eine Liste von Änderungen sein.');
    END IF;
    SELECT min(j.pos) INTO v_bad
      FROM jsonb_array_elements(p_changes::jsonb) WITH ORDINALITY AS j(e, pos)
     WHERE CASE
        WHEN jsonb_typeof(j.e) <> 'object' THEN true
        WHEN jsonb_typeof(j.e -> 'scope_type') IS DISTINCT FROM 'string'
          OR jsonb_typeof(j.e -> 'scope_id') IS DISTINCT FROM 'string'
          OR jsonb_typeof(j.e -> 'table') IS DISTINCT FROM 'string'
          OR jsonb_typeof(j.e -> 'key') IS DISTINCT FROM 'string'
          OR coalesce(jsonb_typeof(j.e -> 'deleted'), 'boolean') <> 'boolean'
          OR coalesce(jsonb_typeof(j.e -> 'data'), 'null') NOT IN ('object', 'null') THEN true
        WHEN (j.e ->> 'scope_type') NOT IN ('project', 'company') OR (j.e ->> 'scope_id') = ''
          OR char_length(j.e ->> 'scope_id') > 200 OR (j.e ->> 'table') = '' OR char_length(j.e ->> 'table') > 200
          OR char_length(j.e ->> 'key') > 2000 THEN true
        ELSE NOT coalesce((j.e ->> 'deleted')::boolean, false) AND jsonb_typeof(j.e -> 'data') IS DISTINCT FROM 'object'
     END;
    IF v_bad IS NOT NULL THEN
        PERFORM zarn.zarn_refuse(400, 'Änderung ' || v_bad || ' ist unvollständig oder falsch aufgebaut.');
    END IF;

    -- Every change decided at once, in call order: the fields from the binary form, the data as
    -- its text was sent.
    WITH c AS (
        SELECT t.pos, j.e ->> 'scope_type' AS scope_type, j.e ->> 'scope_id' AS scope_id, j.e ->> 'table' AS table_name,
               j.e ->> 'key' AS row_key, coalesce((j.e ->> 'deleted')::boolean, false) AS deleted,
               CASE WHEN coalesce((j.e ->> 'deleted')::boolean, false) THEN NULL ELSE t.e -> 'data' END AS data
          FROM json_array_elements(p_changes) WITH ORDINALITY AS t(e, pos)
          JOIN jsonb_array_elements(p_changes::jsonb) WITH ORDINALITY AS j(e, pos) USING (pos)),
    scopes AS (SELECT DISTINCT scope_type, scope_id FROM c),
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
          FROM c JOIN r USING (scope_type, scope_id))
    SELECT count(*) FILTER (WHERE verdict = 'ok'),
           coalesce(json_agg(json_build_object('scope_id', scope_id, 'table', table_name, 'key', row_key,
                                               'area', CASE WHEN verdict = 'area' THEN area END) ORDER BY pos)
                        FILTER (WHERE verdict <> 'ok'), '[]'),
           array_agg(scope_type ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(scope_id ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(table_name ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(row_key ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(data ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(deleted ORDER BY pos) FILTER (WHERE verdict = 'ok'),
           array_agg(firm ORDER BY pos) FILTER (WHERE verdict = 'ok')
      INTO v_applied, v_denied, a_type, a_scope, a_table, a_key, a_data, a_deleted, a_firm
      FROM d;

    IF v_applied > 0 THEN
        PERFORM zarn.zarn_sync_lock();
        -- The last statement, under the lock: rows that differ get a new version and a history row;
        -- of several changes of one row in the call, the last is stored.
        WITH c AS (
            SELECT DISTINCT ON (scope_type, scope_id, table_name, row_key) *
              FROM unnest(a_type, a_scope, a_table, a_key, a_data, a_deleted, a_firm) WITH ORDINALITY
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
        hist AS (
            INSERT INTO zarn.sync_history (scope_type, scope_id, project_id, table_name, row_key, deleted, user_id,
                                           user_name, firm)
            SELECT up.scope_type, up.scope_id, CASE WHEN up.scope_type = 'project' THEN up.scope_id END,
                   up.table_name, up.row_key, up.deleted, v_user.id, v_name, c.firm
              FROM up JOIN c USING (scope_type, scope_id, table_name, row_key)
            RETURNING id)
        SELECT greatest((SELECT max(version) FROM up),
                        (SELECT max(s.version) FROM zarn.sync_rows s
                           JOIN c USING (scope_type, scope_id, table_name, row_key)))
          INTO v_version;
    END IF;
    RETURN json_build_object('applied', v_applied, 'version', v_version, 'denied_keys', v_denied);
END
$$;

-- New versions for every row of the scopes, so a newcomer's cursor, wherever it stands, reaches
-- them; PCs that have them already apply them unchanged.
CREATE FUNCTION zarn.zarn_sync_reversion(p_type text, p_ids text[]) RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = zarn, public, pg_temp
    AS $$
BEGIN
    IF coalesce(array_length(p_ids, 1), 0) = 0
       OR NOT EXISTS (SELECT 1 FROM zarn.sync_rows WHERE scope_type = p_type AND scope_id = ANY (p_ids)) THEN
        RETURN;
    END IF;
    PERFORM zarn.zarn_sync_lock();
    UPDATE zarn.sync_rows SET version = nextval('zarn.sync_version'), session_id = NULL
     WHERE scope_type = p_type AND scope_id = ANY (p_ids);
END
$$;

CREATE FUNCTION zarn.sync_late_sight() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
BEGIN
    IF TG_TABLE_NAME = 'project_members' THEN
        PERFORM zarn.zarn_sync_reversion('project', ARRAY[NEW.project_id]);
        RETURN NULL;
    END IF;
    IF TG_OP = 'INSERT' THEN
        PERFORM zarn.zarn_sync_reversion('company', ARRAY[NEW.company_id::text]);
    END IF;
    IF NEW.role IN ('owner', 'admin') AND (TG_OP = 'INSERT' OR OLD.role NOT IN ('owner', 'admin')) THEN
        PERFORM zarn.zarn_sync_reversion('project',
                                         ARRAY(SELECT p.id FROM zarn.projects p WHERE p.company_id = NEW.company_id));
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER late_sight AFTER INSERT ON zarn.project_members
    FOR EACH ROW EXECUTE FUNCTION zarn.sync_late_sight();
CREATE TRIGGER late_sight AFTER INSERT OR UPDATE OF role ON zarn.company_members
    FOR EACH ROW EXECUTE FUNCTION zarn.sync_late_sight();

-- A project deleted in the cloud takes its rows and history with it.
CREATE FUNCTION zarn.sync_project_deleted() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
BEGIN
    PERFORM zarn.zarn_sync_lock();
    DELETE FROM zarn.sync_rows WHERE scope_type = 'project' AND scope_id = OLD.id;
    DELETE FROM zarn.sync_history WHERE scope_type = 'project' AND scope_id = OLD.id;
    RETURN NULL;
END
$$;
CREATE TRIGGER sync_rows_gone AFTER DELETE ON zarn.projects
    FOR EACH ROW EXECUTE FUNCTION zarn.sync_project_deleted();

GRANT EXECUTE ON FUNCTION zarn.zarn_session() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_push(json) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.sync_late_sight() TO zarn_api;
