-- The file storage: one row per stored object; the bytes lie in the server's storage folder under
-- a digest of bucket and name. Who may read, write and delete follows the buckets' rules below.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE TABLE zarn.storage_objects (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    bucket text NOT NULL CHECK (bucket IN ('projektdateien', 'profilbilder', 'support')),
    name text NOT NULL CHECK (name <> '' AND char_length(name) <= 1024),
    owner uuid REFERENCES zarn.auth_users ON DELETE SET NULL,
    size bigint NOT NULL CHECK (size >= 0),
    content_type text NOT NULL DEFAULT 'application/octet-stream',
    sha256 text NOT NULL DEFAULT '',
    -- The file name in the storage folder: the SHA-256 of bucket, "/" and name, never the name.
    path_hash text NOT NULL UNIQUE,
    created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    UNIQUE (bucket, name)
);
CREATE INDEX storage_objects_first ON zarn.storage_objects (bucket, split_part(name, '/', 1));

ALTER TABLE zarn.storage_objects ENABLE ROW LEVEL SECURITY;
ALTER TABLE zarn.storage_objects FORCE ROW LEVEL SECURITY;
REVOKE ALL ON zarn.storage_objects FROM PUBLIC;
CREATE POLICY owner_all ON zarn.storage_objects TO zarn_owner USING (true) WITH CHECK (true);
GRANT SELECT, DELETE ON zarn.storage_objects TO zarn_api;
GRANT INSERT (bucket, name, owner, size, content_type, path_hash) ON zarn.storage_objects TO zarn_api;
GRANT UPDATE (sha256) ON zarn.storage_objects TO zarn_api;

-- Projects the caller may write to: lead (owners and admins count) or member, not viewer.
CREATE FUNCTION zarn.zarn_writable_projects() RETURNS text[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT coalesce(array_agg(id), '{}') FROM (
        SELECT project_id AS id FROM zarn.project_members WHERE user_id = zarn.uid() AND role IN ('lead', 'member')
        UNION
        SELECT unnest(zarn.zarn_led_projects())) s
$$;
GRANT EXECUTE ON FUNCTION zarn.zarn_writable_projects() TO zarn_api;

CREATE POLICY bucket_read ON zarn.storage_objects FOR SELECT TO zarn_api
    USING ((bucket = 'projektdateien' AND split_part(name, '/', 1) = ANY ((SELECT zarn.zarn_my_projects())::text[]))
           OR (bucket = 'profilbilder' AND split_part(name, '/', 1) = ANY ((SELECT zarn.zarn_fellow_users())::text[]))
           OR (bucket = 'support' AND owner = zarn.uid()));
CREATE POLICY bucket_write ON zarn.storage_objects FOR INSERT TO zarn_api
    WITH CHECK (owner = zarn.uid() AND (
        (bucket = 'projektdateien' AND split_part(name, '/', 1) = ANY ((SELECT zarn.zarn_writable_projects())::text[]))
        OR (bucket IN ('profilbilder', 'support') AND split_part(name, '/', 1) = zarn.uid()::text)));
-- Only the checksum is filled in, by the upload that made the row.
CREATE POLICY bucket_checksum ON zarn.storage_objects FOR UPDATE TO zarn_api
    USING (owner = zarn.uid() AND sha256 = '') WITH CHECK (owner = zarn.uid());
CREATE POLICY bucket_delete ON zarn.storage_objects FOR DELETE TO zarn_api
    USING ((bucket = 'projektdateien' AND split_part(name, '/', 1) = ANY ((SELECT zarn.zarn_led_projects())::text[]))
           OR (bucket = 'profilbilder' AND split_part(name, '/', 1) = zarn.uid()::text));

-- A deleted project takes its files' rows along; the bytes go at the server's next start.
CREATE FUNCTION zarn.storage_project_deleted() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
BEGIN
    DELETE FROM zarn.storage_objects WHERE bucket = 'projektdateien' AND split_part(name, '/', 1) = OLD.id;
    RETURN NULL;
END
$$;
CREATE TRIGGER storage_gone AFTER DELETE ON zarn.projects
    FOR EACH ROW EXECUTE FUNCTION zarn.storage_project_deleted();

-- Of the file names found in the storage folder, those that still have a row. Only the server's
-- own login may ask, at its start, outside any request.
CREATE FUNCTION zarn.zarn_storage_kept(p_hashes text[]) RETURNS text[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT coalesce(array_agg(path_hash), '{}') FROM zarn.storage_objects WHERE path_hash = ANY (p_hashes)
$$;
REVOKE EXECUTE ON FUNCTION zarn.zarn_storage_kept(text[]) FROM zarn_api;
GRANT USAGE ON SCHEMA zarn TO zarn_server;
GRANT EXECUTE ON FUNCTION zarn.zarn_storage_kept(text[]) TO zarn_server;
