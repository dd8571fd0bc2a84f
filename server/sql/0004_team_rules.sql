-- Who sees and changes what in the team tables, and the team functions. The caller is zarn.uid().
-- Owners and admins of a project's company count as its lead. Policies read the caller's scopes
-- once per statement through = ANY ((SELECT zarn.zarn_my_...())::type[]) (an init plan).
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

-- Refusals the server answers with the status in the last three digits (ZA403 → 403).
CREATE FUNCTION zarn.zarn_refuse(p_status integer, p_message text) RETURNS void
    LANGUAGE plpgsql VOLATILE
    AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = 'ZA' || lpad(p_status::text, 3, '0'), MESSAGE = p_message;
END
$$;

CREATE FUNCTION zarn.zarn_my_companies() RETURNS uuid[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$ SELECT coalesce(array_agg(company_id), '{}') FROM zarn.company_members WHERE user_id = zarn.uid() $$;

CREATE FUNCTION zarn.zarn_managed_companies() RETURNS uuid[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT coalesce(array_agg(company_id), '{}') FROM zarn.company_members
     WHERE user_id = zarn.uid() AND role IN ('owner', 'admin')
$$;

-- Projects the caller belongs to: a member row, or owner or admin of the project's company.
CREATE FUNCTION zarn.zarn_my_projects() RETURNS text[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT coalesce(array_agg(id), '{}') FROM (
        SELECT project_id AS id FROM zarn.project_members WHERE user_id = zarn.uid()
        UNION
        SELECT p.id FROM zarn.projects p JOIN zarn.company_members m ON m.company_id = p.company_id
         WHERE m.user_id = zarn.uid() AND m.role IN ('owner', 'admin')) s
$$;

CREATE FUNCTION zarn.zarn_led_projects() RETURNS text[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT coalesce(array_agg(id), '{}') FROM (
        SELECT project_id AS id FROM zarn.project_members WHERE user_id = zarn.uid() AND role = 'lead'
        UNION
        SELECT p.id FROM zarn.projects p JOIN zarn.company_members m ON m.company_id = p.company_id
         WHERE m.user_id = zarn.uid() AND m.role IN ('owner', 'admin')) s
$$;

-- People who share a company or a project with the caller (the caller included).
CREATE FUNCTION zarn.zarn_fellow_users() RETURNS uuid[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    WITH mine AS (SELECT unnest(zarn.zarn_my_projects()) AS id)
    SELECT coalesce(array_agg(DISTINCT u), '{}') FROM (
        SELECT zarn.uid() AS u
        UNION ALL
        SELECT m.user_id FROM zarn.company_members m WHERE m.company_id = ANY (zarn.zarn_my_companies())
        UNION ALL
        SELECT pm.user_id FROM zarn.project_members pm JOIN mine ON mine.id = pm.project_id
        UNION ALL
        SELECT cm.user_id FROM mine JOIN zarn.projects p ON p.id = mine.id
          JOIN zarn.company_members cm ON cm.company_id = p.company_id AND cm.role IN ('owner', 'admin')) s
     WHERE u IS NOT NULL
$$;

GRANT SELECT ON zarn.companies, zarn.company_members, zarn.projects, zarn.project_members, zarn.invitations,
    zarn.deleted_projects TO zarn_api;
GRANT UPDATE (role, display_name) ON zarn.company_members TO zarn_api;
GRANT UPDATE (role, display_name, firm, functions) ON zarn.project_members TO zarn_api;
GRANT DELETE ON zarn.company_members, zarn.project_members, zarn.invitations TO zarn_api;

CREATE POLICY member_read ON zarn.companies FOR SELECT TO zarn_api
    USING (id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]));

CREATE POLICY member_read ON zarn.company_members FOR SELECT TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]));
-- Changes of visible rows reach the guard below, which refuses with a reason.
CREATE POLICY member_update ON zarn.company_members FOR UPDATE TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]))
    WITH CHECK (company_id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]));
CREATE POLICY member_delete ON zarn.company_members FOR DELETE TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]));

CREATE POLICY member_read ON zarn.projects FOR SELECT TO zarn_api
    USING (id = ANY ((SELECT zarn.zarn_my_projects())::text[]));

CREATE POLICY member_read ON zarn.project_members FOR SELECT TO zarn_api
    USING (project_id = ANY ((SELECT zarn.zarn_my_projects())::text[]));
CREATE POLICY member_update ON zarn.project_members FOR UPDATE TO zarn_api
    USING (project_id = ANY ((SELECT zarn.zarn_my_projects())::text[]))
    WITH CHECK (project_id = ANY ((SELECT zarn.zarn_my_projects())::text[]));
CREATE POLICY member_delete ON zarn.project_members FOR DELETE TO zarn_api
    USING (project_id = ANY ((SELECT zarn.zarn_my_projects())::text[]));

CREATE POLICY manager_read ON zarn.invitations FOR SELECT TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_managed_companies())::uuid[])
           OR project_id = ANY ((SELECT zarn.zarn_led_projects())::text[]));
CREATE POLICY manager_delete ON zarn.invitations FOR DELETE TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_managed_companies())::uuid[])
           OR project_id = ANY ((SELECT zarn.zarn_led_projects())::text[]));

CREATE POLICY member_read ON zarn.deleted_projects FOR SELECT TO zarn_api
    USING (company_id = ANY ((SELECT zarn.zarn_my_companies())::uuid[]) OR zarn.uid() = ANY (member_ids));

-- The guards check the rights of a request's own changes; the owner's functions and cascades run
-- under zarn_owner and pass.
CREATE FUNCTION zarn.company_members_guard() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_manager boolean;
BEGIN
    IF current_user <> 'zarn_api' THEN
        RETURN coalesce(NEW, OLD);
    END IF;
    v_manager := OLD.company_id = ANY (zarn.zarn_managed_companies());
    IF TG_OP = 'DELETE' THEN
        IF NOT v_manager THEN
            PERFORM zarn.zarn_refuse(403, 'Nur Inhaber und Admins können Nutzer aus der Firma entfernen.');
        END IF;
        IF OLD.role = 'owner' THEN
            PERFORM zarn.zarn_refuse(403, 'Der Inhaber lässt sich nicht aus der Firma entfernen.');
        END IF;
        RETURN OLD;
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role THEN
        IF NOT v_manager THEN
            PERFORM zarn.zarn_refuse(403, 'Nur Inhaber und Admins können Rollen ändern.');
        END IF;
        IF OLD.role = 'owner' OR NEW.role = 'owner' THEN
            PERFORM zarn.zarn_refuse(403, 'Die Rolle des Inhabers lässt sich nicht ändern.');
        END IF;
        IF NEW.role IS NULL OR NEW.role NOT IN ('admin', 'member') THEN
            PERFORM zarn.zarn_refuse(400, 'Unbekannte Firmenrolle: ' || coalesce(NEW.role, ''));
        END IF;
    END IF;
    IF NEW.display_name IS DISTINCT FROM OLD.display_name AND OLD.user_id IS DISTINCT FROM zarn.uid() THEN
        PERFORM zarn.zarn_refuse(403, 'Den Anzeigenamen ändert nur die Person selbst.');
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER guard BEFORE UPDATE OR DELETE ON zarn.company_members
    FOR EACH ROW EXECUTE FUNCTION zarn.company_members_guard();

CREATE FUNCTION zarn.project_members_guard() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_lead boolean;
    v_bad text;
BEGIN
    IF current_user <> 'zarn_api' THEN
        RETURN coalesce(NEW, OLD);
    END IF;
    v_lead := OLD.project_id = ANY (zarn.zarn_led_projects());
    IF TG_OP = 'DELETE' THEN
        IF NOT v_lead THEN
            PERFORM zarn.zarn_refuse(403, 'Nur die Bauleitung des Projekts kann Beteiligte ändern.');
        END IF;
        RETURN OLD;
    END IF;
    IF (NEW.role IS DISTINCT FROM OLD.role OR NEW.firm IS DISTINCT FROM OLD.firm
        OR NEW.functions::text IS DISTINCT FROM OLD.functions::text) AND NOT v_lead THEN
        PERFORM zarn.zarn_refuse(403, 'Nur die Bauleitung des Projekts kann Beteiligte ändern.');
    END IF;
    IF NEW.role IS NULL OR NEW.role NOT IN ('lead', 'member', 'viewer') THEN
        PERFORM zarn.zarn_refuse(400, 'Unbekannte Projektrolle: ' || coalesce(NEW.role, ''));
    END IF;
    v_bad := zarn.zarn_bad_function(NEW.functions);
    IF v_bad IS NOT NULL THEN
        PERFORM zarn.zarn_refuse(400, 'Unbekannte Zuständigkeit: ' || v_bad);
    END IF;
    IF NEW.display_name IS DISTINCT FROM OLD.display_name AND OLD.user_id IS DISTINCT FROM zarn.uid() THEN
        PERFORM zarn.zarn_refuse(403, 'Den Anzeigenamen ändert nur die Person selbst.');
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER guard BEFORE UPDATE OR DELETE ON zarn.project_members
    FOR EACH ROW EXECUTE FUNCTION zarn.project_members_guard();

-- The caller's account: e-mail and display name for new member rows.
CREATE FUNCTION zarn.zarn_caller() RETURNS zarn.auth_users
    LANGUAGE sql STABLE
    SET search_path = zarn, public, pg_temp
    AS $$ SELECT u FROM zarn.auth_users u WHERE u.id = zarn.uid() $$;

CREATE FUNCTION zarn.zarn_need_caller() RETURNS zarn.auth_users
    LANGUAGE plpgsql STABLE
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_caller();
BEGIN
    IF v_user.id IS NULL THEN
        PERFORM zarn.zarn_refuse(401, 'Nicht angemeldet.');
    END IF;
    RETURN v_user;
END
$$;

-- The caller's open invitations become memberships; the number taken over.
CREATE FUNCTION zarn.zarn_accept_invitations() RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_name text := coalesce(v_user.user_metadata ->> 'display_name', '');
    v_count integer := 0;
    v_inv zarn.invitations;
BEGIN
    FOR v_inv IN SELECT * FROM zarn.invitations WHERE email = v_user.email AND accepted_at IS NULL
                  ORDER BY created_at FOR UPDATE LOOP
        IF v_inv.project_id IS NULL THEN
            INSERT INTO zarn.company_members (company_id, user_id, role, email, display_name)
            VALUES (v_inv.company_id, v_user.id, v_inv.role, v_user.email, v_name)
            ON CONFLICT (company_id, user_id) DO UPDATE
               SET role = CASE WHEN company_members.role = 'owner' THEN 'owner' ELSE excluded.role END;
        ELSE
            INSERT INTO zarn.project_members (project_id, user_id, role, email, display_name, firm, functions)
            VALUES (v_inv.project_id, v_user.id, v_inv.role, v_user.email, v_name, v_inv.firm, v_inv.functions)
            ON CONFLICT (project_id, user_id) DO UPDATE
               SET role = excluded.role, firm = excluded.firm, functions = excluded.functions;
        END IF;
        UPDATE zarn.invitations SET accepted_at = now(), accepted_by = v_user.id WHERE id = v_inv.id;
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
END
$$;

-- A new company with the caller as owner; answers its id.
CREATE FUNCTION zarn.zarn_create_company(p_name text) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_id uuid;
BEGIN
    IF btrim(coalesce(p_name, '')) = '' THEN
        PERFORM zarn.zarn_refuse(400, 'Bitte einen Firmennamen eingeben.');
    END IF;
    INSERT INTO zarn.companies (name, created_by) VALUES (btrim(p_name), v_user.id) RETURNING id INTO v_id;
    INSERT INTO zarn.company_members (company_id, user_id, role, email, display_name)
    VALUES (v_id, v_user.id, 'owner', v_user.email, coalesce(v_user.user_metadata ->> 'display_name', ''));
    RETURN v_id;
END
$$;

-- An invitation into a company (owner or admin; member or admin) or into one of its projects
-- (the project's lead; lead, member or viewer with firm and functions). A second open
-- invitation of the same address replaces the first. Answers the invitation's id.
CREATE FUNCTION zarn.zarn_invite(p_email text, p_company uuid DEFAULT NULL, p_project text DEFAULT NULL,
                                 p_role text DEFAULT 'member', p_firm text DEFAULT '',
                                 p_functions json DEFAULT '[]')
    RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_email text := lower(btrim(coalesce(p_email, '')));
    v_role text := coalesce(p_role, 'member');
    v_functions json := coalesce(p_functions, '[]');
    v_project zarn.projects;
    v_company uuid := p_company;
    v_bad text;
    v_id uuid;
BEGIN
    IF v_email !~ '^[^@[:space:]]+@[^@[:space:]]+$' THEN
        PERFORM zarn.zarn_refuse(400, 'Bitte eine gültige E-Mail-Adresse eingeben.');
    END IF;
    IF nullif(p_project, '') IS NULL THEN
        IF v_company IS NULL OR NOT v_company = ANY (zarn.zarn_managed_companies()) THEN
            PERFORM zarn.zarn_refuse(403, 'Nur Inhaber und Admins können Nutzer einladen.');
        END IF;
        IF v_role NOT IN ('member', 'admin') THEN
            PERFORM zarn.zarn_refuse(400, 'Unbekannte Firmenrolle: ' || v_role);
        END IF;
        DELETE FROM zarn.invitations
         WHERE company_id = v_company AND project_id IS NULL AND email = v_email AND accepted_at IS NULL;
        INSERT INTO zarn.invitations (company_id, email, role, invited_by)
        VALUES (v_company, v_email, v_role, v_user.id) RETURNING id INTO v_id;
        RETURN v_id;
    END IF;
    SELECT * INTO v_project FROM zarn.projects WHERE id = p_project;
    IF NOT FOUND OR NOT p_project = ANY (zarn.zarn_my_projects()) THEN
        PERFORM zarn.zarn_refuse(404, 'Das Projekt gibt es in der Cloud nicht.');
    END IF;
    IF v_company IS NOT NULL AND v_company <> v_project.company_id THEN
        PERFORM zarn.zarn_refuse(400, 'Das Projekt gehört nicht zu dieser Firma.');
    END IF;
    IF NOT p_project = ANY (zarn.zarn_led_projects()) THEN
        PERFORM zarn.zarn_refuse(403, 'Nur die Bauleitung des Projekts kann Beteiligte ändern.');
    END IF;
    IF v_role NOT IN ('lead', 'member', 'viewer') THEN
        PERFORM zarn.zarn_refuse(400, 'Unbekannte Projektrolle: ' || v_role);
    END IF;
    v_bad := zarn.zarn_bad_function(v_functions);
    IF v_bad IS NOT NULL THEN
        PERFORM zarn.zarn_refuse(400, 'Unbekannte Zuständigkeit: ' || v_bad);
    END IF;
    DELETE FROM zarn.invitations
     WHERE company_id = v_project.company_id AND project_id = p_project AND email = v_email AND accepted_at IS NULL;
    INSERT INTO zarn.invitations (company_id, project_id, email, role, firm, functions, invited_by)
    VALUES (v_project.company_id, p_project, v_email, v_role, btrim(coalesce(p_firm, '')), v_functions, v_user.id)
    RETURNING id INTO v_id;
    RETURN v_id;
END
$$;

-- Creates or updates a shared project of p_company (its owners and admins). An id another
-- company holds is refused; sharing again takes the project off the deleted list.
CREATE FUNCTION zarn.zarn_share_project(p_project text, p_company uuid, p_number text DEFAULT '',
                                        p_name text DEFAULT '', p_meta json DEFAULT '{}')
    RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_meta json := coalesce(p_meta, '{}');
    v_holder uuid;
BEGIN
    IF coalesce(p_project, '') = '' OR char_length(p_project) > 200 THEN
        PERFORM zarn.zarn_refuse(400, 'Die Projektkennung fehlt oder ist zu lang.');
    END IF;
    IF p_company IS NULL OR NOT p_company = ANY (zarn.zarn_managed_companies()) THEN
        PERFORM zarn.zarn_refuse(403, 'Nur Inhaber und Admins können Projekte teilen.');
    END IF;
    IF json_typeof(v_meta) <> 'object' THEN
        PERFORM zarn.zarn_refuse(400, 'Die Projektdaten müssen ein JSON-Objekt sein.');
    END IF;
    INSERT INTO zarn.projects AS p (id, company_id, number, name, meta, created_by)
    VALUES (p_project, p_company, coalesce(p_number, ''), coalesce(p_name, ''), v_meta, v_user.id)
    ON CONFLICT (id) DO UPDATE
       SET number = excluded.number, name = excluded.name, meta = excluded.meta, updated_at = now()
     WHERE p.company_id = excluded.company_id;
    SELECT company_id INTO v_holder FROM zarn.projects WHERE id = p_project;
    IF v_holder IS DISTINCT FROM p_company THEN
        PERFORM zarn.zarn_refuse(409, 'Dieses Projekt gehört einer anderen Firma.');
    END IF;
    DELETE FROM zarn.deleted_projects WHERE id = p_project;
    RETURN p_project;
END
$$;

GRANT EXECUTE ON FUNCTION zarn.zarn_bad_function(json) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_refuse(integer, text) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_my_companies() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_managed_companies() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_my_projects() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_led_projects() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_fellow_users() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.company_members_guard() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.project_members_guard() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_accept_invitations() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_create_company(text) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_invite(text, uuid, text, text, text, json) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.zarn_share_project(text, uuid, text, text, json) TO zarn_api;
