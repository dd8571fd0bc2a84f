-- The team: companies, their members, shared projects with their members, invitations and the
-- projects deleted in the cloud. What the program reads back as JSON is json, not jsonb, so key
-- order and number text come back as they were stored.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

-- The first key not among the five project functions (or a note when it is no list), else null.
CREATE FUNCTION zarn.zarn_bad_function(p_functions json) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT CASE
        WHEN p_functions IS NULL OR json_typeof(p_functions) <> 'array' THEN '(keine Liste)'
        ELSE (SELECT CASE WHEN json_typeof(e) = 'string' THEN e #>> '{}' ELSE e::text END
                FROM json_array_elements(p_functions) e
               WHERE json_typeof(e) <> 'string'
                  OR (e #>> '{}') NOT IN ('projektleitung', 'bauleitung', 'termine', 'kosten', 'buchhaltung')
               LIMIT 1)
    END
$$;

CREATE TABLE zarn.companies (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    name text NOT NULL CHECK (btrim(name) <> ''),
    created_by uuid REFERENCES zarn.auth_users ON DELETE SET NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE zarn.company_members (
    company_id uuid NOT NULL REFERENCES zarn.companies ON DELETE CASCADE,
    user_id uuid NOT NULL REFERENCES zarn.auth_users ON DELETE CASCADE,
    role text NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
    email text NOT NULL DEFAULT '',
    display_name text NOT NULL DEFAULT '',
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (company_id, user_id)
);
CREATE INDEX company_members_user ON zarn.company_members (user_id);

CREATE TABLE zarn.projects (
    id text PRIMARY KEY CHECK (id <> '' AND char_length(id) <= 200),
    company_id uuid NOT NULL REFERENCES zarn.companies ON DELETE CASCADE,
    number text NOT NULL DEFAULT '',
    name text NOT NULL DEFAULT '',
    meta json NOT NULL DEFAULT '{}' CHECK (json_typeof(meta) = 'object'),
    created_by uuid REFERENCES zarn.auth_users ON DELETE SET NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX projects_company ON zarn.projects (company_id);

CREATE TABLE zarn.project_members (
    project_id text NOT NULL REFERENCES zarn.projects ON DELETE CASCADE,
    user_id uuid NOT NULL REFERENCES zarn.auth_users ON DELETE CASCADE,
    role text NOT NULL CHECK (role IN ('lead', 'member', 'viewer')),
    email text NOT NULL DEFAULT '',
    display_name text NOT NULL DEFAULT '',
    firm text NOT NULL DEFAULT '',
    functions json NOT NULL DEFAULT '[]' CHECK (zarn.zarn_bad_function(functions) IS NULL),
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (project_id, user_id)
);
CREATE INDEX project_members_user ON zarn.project_members (user_id);

CREATE TABLE zarn.invitations (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    company_id uuid NOT NULL REFERENCES zarn.companies ON DELETE CASCADE,
    project_id text REFERENCES zarn.projects ON DELETE CASCADE,
    email text NOT NULL CHECK (email = lower(btrim(email)) AND email LIKE '%@%'),
    role text NOT NULL CHECK ((project_id IS NULL AND role IN ('admin', 'member'))
                              OR (project_id IS NOT NULL AND role IN ('lead', 'member', 'viewer'))),
    firm text NOT NULL DEFAULT '',
    functions json NOT NULL DEFAULT '[]' CHECK (zarn.zarn_bad_function(functions) IS NULL),
    invited_by uuid REFERENCES zarn.auth_users ON DELETE SET NULL,
    created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    accepted_at timestamptz,
    accepted_by uuid REFERENCES zarn.auth_users ON DELETE SET NULL
);
-- One open invitation per address and target; a new one replaces it.
CREATE UNIQUE INDEX invitations_open ON zarn.invitations (company_id, coalesce(project_id, ''), email)
    WHERE accepted_at IS NULL;
CREATE INDEX invitations_email ON zarn.invitations (email) WHERE accepted_at IS NULL;
CREATE INDEX invitations_project ON zarn.invitations (project_id);

-- A project deleted in the cloud, so the members' PCs can take it off their lists. member_ids
-- keeps who was a member then: they no longer see the project itself.
CREATE TABLE zarn.deleted_projects (
    id text PRIMARY KEY,
    company_id uuid REFERENCES zarn.companies ON DELETE CASCADE,
    number text NOT NULL DEFAULT '',
    name text NOT NULL DEFAULT '',
    deleted_at timestamptz NOT NULL DEFAULT now(),
    deleted_by uuid REFERENCES zarn.auth_users ON DELETE SET NULL,
    member_ids uuid[] NOT NULL DEFAULT '{}'
);
CREATE INDEX deleted_projects_company ON zarn.deleted_projects (company_id);
CREATE INDEX deleted_projects_members ON zarn.deleted_projects USING gin (member_ids);

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['companies', 'company_members', 'projects', 'project_members', 'invitations',
                             'deleted_projects'] LOOP
        EXECUTE format('ALTER TABLE zarn.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE zarn.%I FORCE ROW LEVEL SECURITY', t);
        EXECUTE format('REVOKE ALL ON zarn.%I FROM PUBLIC', t);
        EXECUTE format('CREATE POLICY owner_all ON zarn.%I TO zarn_owner USING (true) WITH CHECK (true)', t);
    END LOOP;
END
$$;
