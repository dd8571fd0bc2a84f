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
    v_change json;
    v_pos integer := 0;
    v_type text;
    v_scope text;
    v_table text;
    v_key text;
    v_data json;
    v_deleted boolean;
    v_area text;
    v_denied json[] := '{}';
    v_refuse boolean;
    v_refuse_area text;
    -- What the caller may do in the scope of the previous change.
    v_cached text;
    v_write boolean;
    v_lead boolean;
    v_manager boolean;
    v_functions text[];
    v_taken text[];
    v_firm text;
    v_stored zarn.sync_rows;
    -- The accepted changes, one per row (a later change of the same row in the call replaces it).
    v_index jsonb := '{}';
    v_slot text;
    v_at integer;
    a_type text[] := '{}';
    a_scope text[] := '{}';
    a_table text[] := '{}';
    a_key text[] := '{}';
    a_data json[] := '{}';
    a_deleted boolean[] := '{}';
    a_firm text[] := '{}';
    v_applied integer := 0;
    v_version bigint;
BEGIN
    IF p_changes IS NULL OR json_typeof(p_changes) <> 'array' THEN
        PERFORM zarn.zarn_refuse(400, 'p_changes muss eine Liste von Änderungen sein.');
    END IF;
    FOR v_change IN SELECT e FROM json_array_elements(p_changes) e LOOP
        v_pos := v_pos + 1;
        IF json_typeof(v_change) <> 'object'
           OR json_typeof(v_change -> 'scope_type') IS DISTINCT FROM 'string'
           OR json_typeof(v_change -> 'scope_id') IS DISTINCT FROM 'string'
           OR json_typeof(v_change -> 'table') IS DISTINCT FROM 'string'
           OR json_typeof(v_change -> 'key') IS DISTINCT FROM 'string'
           OR coalesce(json_typeof(v_change -> 'deleted'), 'boolean') <> 'boolean'
           OR coalesce(json_typeof(v_change -> 'data'), 'null') NOT IN ('object', 'null') THEN
            PERFORM zarn.zarn_refuse(400, 'Änderung ' || v_pos || ' ist unvollständig oder falsch aufgebaut.');
        END IF;
        v_type := v_change ->> 'scope_type';
        v_scope := v_change ->> 'scope_id';
        v_table := v_change ->> 'table';
        v_key := v_change ->> 'key';
        v_deleted := coalesce((v_change ->> 'deleted')::boolean, false);
        v_data := CASE WHEN v_deleted THEN NULL ELSE v_change -> 'data' END;
        IF v_type NOT IN ('project', 'company') OR v_scope = '' OR char_length(v_scope) > 200 OR v_table = ''
           OR char_length(v_table) > 200 OR char_length(v_key) > 2000 OR (NOT v_deleted AND v_data IS NULL) THEN
            PERFORM zarn.zarn_refuse(400, 'Änderung ' || v_pos || ' ist unvollständig oder falsch aufgebaut.');
        END IF;

        IF v_cached IS DISTINCT FROM v_type || ':' || v_scope THEN
            v_cached := v_type || ':' || v_scope;
            IF v_type = 'project' THEN
                v_lead := v_scope = ANY (v_led_projects);
                v_manager := EXISTS (SELECT 1 FROM zarn.projects p WHERE p.id = v_scope AND p.company_id::text = ANY (v_managed));
                SELECT pm.role = 'member', ARRAY(SELECT json_array_elements_text(pm.functions)), pm.firm
                  INTO v_write, v_functions, v_firm
                  FROM zarn.project_members pm WHERE pm.project_id = v_scope AND pm.user_id = v_user.id;
                v_write := v_lead OR (coalesce(v_write, false) AND v_scope = ANY (v_my_projects));
                v_functions := coalesce(v_functions, '{}');
                SELECT coalesce(array_agg(DISTINCT f), '{}') INTO v_taken
                  FROM zarn.project_members pm, json_array_elements_text(pm.functions) f
                 WHERE pm.project_id = v_scope;
                IF coalesce(v_firm, '') = '' THEN
                    SELECT c.name INTO v_firm FROM zarn.projects p JOIN zarn.companies c ON c.id = p.company_id
                     WHERE p.id = v_scope AND c.id::text = ANY (v_companies);
                END IF;
            ELSE
                v_write := v_scope = ANY (v_companies);
                v_manager := v_scope = ANY (v_managed);
                v_lead := false;
                v_functions := '{}';
                v_taken := '{}';
                SELECT c.name INTO v_firm FROM zarn.companies c WHERE c.id::text = v_scope AND v_write;
            END IF;
            v_firm := coalesce(v_firm, '');
        END IF;

        v_refuse := NOT v_write;
        v_refuse_area := NULL;
        IF NOT v_refuse AND v_type = 'project' THEN
            IF v_table = 'ws.project' THEN
                v_refuse := NOT v_lead;
            ELSE
                v_area := zarn.zarn_sync_area(v_table);
                IF v_area IS NOT NULL AND v_area = ANY (v_taken) AND NOT v_manager
                   AND NOT (v_area = ANY (v_functions) OR 'projektleitung' = ANY (v_functions)) THEN
                    v_refuse := true;
                    v_refuse_area := v_area;
                END IF;
            END IF;
        ELSIF NOT v_refuse AND v_table = 'cp.profile' THEN
            v_refuse := NOT v_manager;
        END IF;

        v_slot := v_type || chr(31) || v_scope || chr(31) || v_table || chr(31) || v_key;
        v_at := (v_index ->> v_slot)::integer;
        IF NOT v_refuse AND zarn.zarn_sync_write_once(v_table) THEN
            -- Other content for a row already there is refused; the same content passes unchanged.
            IF v_at IS NOT NULL THEN
                v_refuse := a_deleted[v_at] <> v_deleted
                            OR (NOT v_deleted AND a_data[v_at]::jsonb IS DISTINCT FROM v_data::jsonb);
            ELSE
                SELECT * INTO v_stored FROM zarn.sync_rows s
                 WHERE s.scope_type = v_type AND s.scope_id = v_scope AND s.table_name = v_table AND s.row_key = v_key;
                v_refuse := FOUND AND NOT (v_stored.deleted AND v_deleted)
                            AND (v_stored.deleted <> v_deleted OR v_stored.data::jsonb IS DISTINCT FROM v_data::jsonb);
            END IF;
        END IF;

        IF v_refuse THEN
            v_denied := v_denied || json_build_object('scope_id', v_scope, 'table', v_table, 'key', v_key,
                                                      'area', v_refuse_area);
            CONTINUE;
        END IF;
        v_applied := v_applied + 1;
        IF v_at IS NULL THEN
            v_at := coalesce(array_length(a_key, 1), 0) + 1;
            v_index := v_index || jsonb_build_object(v_slot, v_at);
        END IF;
        a_type[v_at] := v_type;
        a_scope[v_at] := v_scope;
        a_table[v_at] := v_table;
        a_key[v_at] := v_key;
        a_data[v_at] := v_data;
        a_deleted[v_at] := v_deleted;
        a_firm[v_at] := v_firm;
    END LOOP;

    IF coalesce(array_length(a_key, 1), 0) > 0 THEN
        PERFORM zarn.zarn_sync_lock();
        -- The last statement, under the lock: rows that differ get a new version and a history row.
        WITH c AS (
            SELECT * FROM unnest(a_type, a_scope, a_table, a_key, a_data, a_deleted, a_firm)
                       AS c(scope_type, scope_id, table_name, row_key, data, deleted, firm)),
        up AS (
            INSERT INTO zarn.sync_rows AS s (scope_type, scope_id, table_name, row_key, version, data, deleted,
                                             session_id, changed_by, changed_at)
            SELECT c.scope_type, c.scope_id, c.table_name, c.row_key, nextval('zarn.sync_version'), c.data, c.deleted,
                   v_session, v_user.id, now()
              FROM c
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
    RETURN json_build_object('applied', v_applied, 'version', v_version,
                             'denied_keys', coalesce(array_to_json(v_denied), '[]'::json));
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
