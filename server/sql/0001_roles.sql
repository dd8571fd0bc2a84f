-- Roles and the schema. Runs as the cluster's administrator; roles are cluster-wide, so a
-- database made again finds them already there.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zarn_owner') THEN
        CREATE ROLE zarn_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zarn_api') THEN
        CREATE ROLE zarn_api NOLOGIN NOBYPASSRLS;
    END IF;
    -- NOINHERIT: the server's own login holds no right until a request switches to zarn_api.
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zarn_server') THEN
        CREATE ROLE zarn_server LOGIN NOINHERIT NOBYPASSRLS;
    END IF;
END
$$;
ALTER ROLE zarn_api NOLOGIN NOBYPASSRLS;
ALTER ROLE zarn_server LOGIN NOINHERIT NOBYPASSRLS NOSUPERUSER NOCREATEDB NOCREATEROLE;
GRANT zarn_api TO zarn_server;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;

CREATE SCHEMA zarn AUTHORIZATION zarn_owner;
GRANT USAGE ON SCHEMA zarn TO zarn_api;

-- Functions are callable only where a migration grants them.
ALTER DEFAULT PRIVILEGES FOR ROLE zarn_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- The signed-in user of the running request (set by the server with set_config(..., true)).
CREATE FUNCTION zarn.uid() RETURNS uuid
    LANGUAGE sql STABLE
    AS $$ SELECT nullif(current_setting('zarn.uid', true), '')::uuid $$;
ALTER FUNCTION zarn.uid() OWNER TO zarn_owner;
REVOKE EXECUTE ON FUNCTION zarn.uid() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zarn.uid() TO zarn_api;

DO $$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO zarn_server', current_database());
END
$$;
