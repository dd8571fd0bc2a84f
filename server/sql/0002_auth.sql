-- Accounts and sessions. Tokens are never stored: only their SHA-256 digests, computed by the
-- server. zarn_api reaches these tables only through the functions below.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE TABLE zarn.auth_users (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    email text NOT NULL UNIQUE CHECK (email = lower(email) AND email <> ''),
    encrypted_password text NOT NULL,
    user_metadata jsonb NOT NULL DEFAULT '{}' CHECK (jsonb_typeof(user_metadata) = 'object'),
    confirmed_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE zarn.auth_sessions (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES zarn.auth_users ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now(),
    refreshed_at timestamptz,
    revoked_at timestamptz
);
CREATE INDEX auth_sessions_user ON zarn.auth_sessions (user_id);

CREATE TABLE zarn.auth_access_tokens (
    token_hash bytea PRIMARY KEY CHECK (length(token_hash) = 32),
    session_id uuid NOT NULL REFERENCES zarn.auth_sessions ON DELETE CASCADE,
    expires_at timestamptz NOT NULL
);
CREATE INDEX auth_access_tokens_session ON zarn.auth_access_tokens (session_id);

CREATE TABLE zarn.auth_refresh_tokens (
    token_hash bytea PRIMARY KEY CHECK (length(token_hash) = 32),
    session_id uuid NOT NULL REFERENCES zarn.auth_sessions ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now(),
    used_at timestamptz
);
CREATE INDEX auth_refresh_tokens_session ON zarn.auth_refresh_tokens (session_id);

CREATE TABLE zarn.auth_signin_failures (
    email text NOT NULL,
    failed_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX auth_signin_failures_email ON zarn.auth_signin_failures (email, failed_at);

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['auth_users', 'auth_sessions', 'auth_access_tokens', 'auth_refresh_tokens',
                             'auth_signin_failures'] LOOP
        EXECUTE format('ALTER TABLE zarn.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE zarn.%I FORCE ROW LEVEL SECURITY', t);
        EXECUTE format('REVOKE ALL ON zarn.%I FROM PUBLIC', t);
        -- The owner's functions below act for the caller; zarn_api gets no policy and no grant.
        EXECUTE format('CREATE POLICY owner_all ON zarn.%I TO zarn_owner USING (true) WITH CHECK (true)', t);
    END LOOP;
END
$$;

-- The user object of the auth answers.
CREATE FUNCTION zarn.auth_user_json(u zarn.auth_users) RETURNS jsonb
    LANGUAGE sql STABLE
    AS $$
    SELECT jsonb_build_object(
        'id', u.id,
        'aud', 'authenticated',
        'role', 'authenticated',
        'email', u.email,
        'email_confirmed_at', u.confirmed_at,
        'confirmed_at', u.confirmed_at,
        'created_at', u.created_at,
        'updated_at', u.updated_at,
        'user_metadata', u.user_metadata)
$$;

CREATE FUNCTION zarn.auth_normal_email(p_email text) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$ SELECT lower(btrim(coalesce(p_email, ''))) $$;

-- An error word for a password that cannot be stored, else null. bcrypt reads 72 bytes only.
CREATE FUNCTION zarn.auth_password_problem(p_password text) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
    SELECT CASE
        WHEN p_password IS NULL OR char_length(p_password) < 8 THEN 'weak_password'
        WHEN octet_length(p_password) > 72 THEN 'long_password'
    END
$$;

CREATE FUNCTION zarn.auth_create_user(p_email text, p_password text, p_metadata jsonb, p_confirmed boolean)
    RETURNS jsonb
    LANGUAGE plpgsql
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_email text := zarn.auth_normal_email(p_email);
    v_problem text := zarn.auth_password_problem(p_password);
    v_user zarn.auth_users;
BEGIN
    IF v_email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' OR char_length(v_email) > 320 THEN
        RETURN jsonb_build_object('error', 'invalid_email');
    END IF;
    IF v_problem IS NOT NULL THEN
        RETURN jsonb_build_object('error', v_problem);
    END IF;
    INSERT INTO zarn.auth_users (email, encrypted_password, user_metadata, confirmed_at)
    VALUES (v_email, crypt(p_password, gen_salt('bf', 10)),
            CASE WHEN jsonb_typeof(p_metadata) = 'object' THEN p_metadata ELSE '{}'::jsonb END,
            CASE WHEN p_confirmed THEN now() END)
    ON CONFLICT (email) DO NOTHING
    RETURNING * INTO v_user;
    IF NOT FOUND THEN
        RETURN jsonb_build_object('error', 'user_exists');
    END IF;
    RETURN jsonb_build_object('user', zarn.auth_user_json(v_user));
END
$$;

-- A new session with its first token pair; the answer's expiry as seconds since 1970.
CREATE FUNCTION zarn.auth_open_session(p_user uuid, p_access bytea, p_refresh bytea, p_ttl integer)
    RETURNS jsonb
    LANGUAGE plpgsql
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_session uuid;
    v_expires timestamptz := now() + make_interval(secs => p_ttl);
BEGIN
    INSERT INTO zarn.auth_sessions (user_id) VALUES (p_user) RETURNING id INTO v_session;
    INSERT INTO zarn.auth_access_tokens (token_hash, session_id, expires_at) VALUES (p_access, v_session, v_expires);
    INSERT INTO zarn.auth_refresh_tokens (token_hash, session_id) VALUES (p_refresh, v_session);
    RETURN jsonb_build_object('expires_at', floor(extract(epoch FROM v_expires))::bigint);
END
$$;

CREATE FUNCTION zarn.auth_sign_up(p_email text, p_password text, p_metadata jsonb, p_confirm boolean,
                                  p_access bytea, p_refresh bytea, p_ttl integer)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_result jsonb := zarn.auth_create_user(p_email, p_password, p_metadata, p_confirm);
BEGIN
    IF v_result ? 'error' OR NOT p_confirm THEN
        RETURN v_result;
    END IF;
    RETURN v_result || jsonb_build_object(
        'session', zarn.auth_open_session((v_result -> 'user' ->> 'id')::uuid, p_access, p_refresh, p_ttl));
END
$$;

CREATE FUNCTION zarn.auth_sign_in(p_email text, p_password text, p_access bytea, p_refresh bytea, p_ttl integer,
                                  p_max_failures integer, p_window integer)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_email text := zarn.auth_normal_email(p_email);
    v_user zarn.auth_users;
    v_since timestamptz := clock_timestamp() - make_interval(secs => p_window);
BEGIN
    DELETE FROM zarn.auth_signin_failures WHERE failed_at < v_since;
    IF (SELECT count(*) FROM zarn.auth_signin_failures WHERE email = v_email) >= p_max_failures THEN
        RETURN jsonb_build_object('error', 'rate_limited');
    END IF;
    SELECT * INTO v_user FROM zarn.auth_users WHERE email = v_email;
    -- An unknown address costs the same bcrypt round as a known one.
    IF NOT FOUND OR crypt(coalesce(p_password, ''), coalesce(v_user.encrypted_password, gen_salt('bf', 10)))
                    IS DISTINCT FROM v_user.encrypted_password THEN
        INSERT INTO zarn.auth_signin_failures (email) VALUES (v_email);
        RETURN jsonb_build_object('error', 'invalid_credentials');
    END IF;
    IF v_user.confirmed_at IS NULL THEN
        RETURN jsonb_build_object('error', 'not_confirmed');
    END IF;
    DELETE FROM zarn.auth_signin_failures WHERE email = v_email;
    RETURN jsonb_build_object('user', zarn.auth_user_json(v_user),
                              'session', zarn.auth_open_session(v_user.id, p_access, p_refresh, p_ttl));
END
$$;

-- A refresh token works once. Used again within p_reuse seconds of its first use (a client
-- that lost the answer) it gives another pair; used later, the session is revoked.
CREATE FUNCTION zarn.auth_refresh(p_refresh bytea, p_access bytea, p_new_refresh bytea, p_ttl integer,
                                  p_reuse integer)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_token zarn.auth_refresh_tokens;
    v_session zarn.auth_sessions;
    v_user zarn.auth_users;
    v_expires timestamptz := now() + make_interval(secs => p_ttl);
BEGIN
    SELECT * INTO v_token FROM zarn.auth_refresh_tokens WHERE token_hash = p_refresh FOR UPDATE;
    IF NOT FOUND THEN
        RETURN jsonb_build_object('error', 'refresh_not_found');
    END IF;
    SELECT * INTO v_session FROM zarn.auth_sessions WHERE id = v_token.session_id FOR UPDATE;
    IF v_session.revoked_at IS NOT NULL THEN
        RETURN jsonb_build_object('error', 'session_revoked');
    END IF;
    IF v_token.used_at IS NOT NULL
       AND (p_reuse <= 0 OR clock_timestamp() > v_token.used_at + make_interval(secs => p_reuse)) THEN
        UPDATE zarn.auth_sessions SET revoked_at = now() WHERE id = v_session.id;
        RETURN jsonb_build_object('error', 'refresh_reused');
    END IF;
    UPDATE zarn.auth_refresh_tokens SET used_at = coalesce(used_at, clock_timestamp())
     WHERE token_hash = p_refresh;
    DELETE FROM zarn.auth_access_tokens WHERE session_id = v_session.id AND expires_at < now();
    INSERT INTO zarn.auth_access_tokens (token_hash, session_id, expires_at) VALUES (p_access, v_session.id, v_expires);
    INSERT INTO zarn.auth_refresh_tokens (token_hash, session_id) VALUES (p_new_refresh, v_session.id);
    UPDATE zarn.auth_sessions SET refreshed_at = now() WHERE id = v_session.id;
    SELECT * INTO v_user FROM zarn.auth_users WHERE id = v_session.user_id;
    RETURN jsonb_build_object('user', zarn.auth_user_json(v_user),
                              'session', jsonb_build_object('expires_at', floor(extract(epoch FROM v_expires))::bigint));
END
$$;

-- The user of a valid access token, or null.
CREATE FUNCTION zarn.auth_resolve(p_access bytea) RETURNS uuid
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    SELECT s.user_id
      FROM zarn.auth_access_tokens a
      JOIN zarn.auth_sessions s ON s.id = a.session_id
     WHERE a.token_hash = p_access AND a.expires_at > now() AND s.revoked_at IS NULL
$$;

CREATE FUNCTION zarn.auth_logout(p_access bytea) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    WITH revoked AS (
        UPDATE zarn.auth_sessions s SET revoked_at = now()
          FROM zarn.auth_access_tokens a
         WHERE a.token_hash = p_access AND a.session_id = s.id AND s.revoked_at IS NULL
        RETURNING s.id)
    SELECT count(*) > 0 FROM revoked
$$;

-- The caller's own account (zarn.uid of the request).
CREATE FUNCTION zarn.auth_current_user() RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$ SELECT zarn.auth_user_json(u) FROM zarn.auth_users u WHERE u.id = zarn.uid() $$;

CREATE FUNCTION zarn.auth_update_current_user(p_metadata jsonb) RETURNS jsonb
    LANGUAGE sql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
    UPDATE zarn.auth_users u
       SET user_metadata = u.user_metadata || p_metadata, updated_at = now()
     WHERE u.id = zarn.uid() AND jsonb_typeof(p_metadata) = 'object'
    RETURNING zarn.auth_user_json(u)
$$;

-- The operator's commands (zarn_cloud_server user …); not granted to zarn_api.
CREATE FUNCTION zarn.auth_admin_confirm(p_email text) RETURNS boolean
    LANGUAGE sql
    SET search_path = zarn, public, pg_temp
    AS $$
    WITH changed AS (
        UPDATE zarn.auth_users SET confirmed_at = coalesce(confirmed_at, now()), updated_at = now()
         WHERE email = zarn.auth_normal_email(p_email) RETURNING id)
    SELECT count(*) > 0 FROM changed
$$;

CREATE FUNCTION zarn.auth_admin_revoke(p_email text) RETURNS integer
    LANGUAGE sql
    SET search_path = zarn, public, pg_temp
    AS $$
    WITH revoked AS (
        UPDATE zarn.auth_sessions s SET revoked_at = now()
          FROM zarn.auth_users u
         WHERE u.email = zarn.auth_normal_email(p_email) AND s.user_id = u.id AND s.revoked_at IS NULL
        RETURNING s.id)
    SELECT count(*)::integer FROM revoked
$$;

-- A new password ends every session of the account. Null when there is no such account.
CREATE FUNCTION zarn.auth_admin_set_password(p_email text, p_password text) RETURNS text
    LANGUAGE plpgsql
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_problem text := zarn.auth_password_problem(p_password);
BEGIN
    IF v_problem IS NOT NULL THEN
        RETURN v_problem;
    END IF;
    UPDATE zarn.auth_users SET encrypted_password = crypt(p_password, gen_salt('bf', 10)), updated_at = now()
     WHERE email = zarn.auth_normal_email(p_email);
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    PERFORM zarn.auth_admin_revoke(p_email);
    RETURN 'ok';
END
$$;

GRANT EXECUTE ON FUNCTION zarn.auth_sign_up(text, text, jsonb, boolean, bytea, bytea, integer) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_sign_in(text, text, bytea, bytea, integer, integer, integer) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_refresh(bytea, bytea, bytea, integer, integer) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_resolve(bytea) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_logout(bytea) TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_current_user() TO zarn_api;
GRANT EXECUTE ON FUNCTION zarn.auth_update_current_user(jsonb) TO zarn_api;
