-- The shared profiles: each user writes only the own row; it is read by the user and by people
-- who share a company or a project with them.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE TABLE zarn.user_profiles (
    user_id uuid PRIMARY KEY REFERENCES zarn.auth_users ON DELETE CASCADE,
    display_name text NOT NULL DEFAULT '',
    firm text NOT NULL DEFAULT '',
    phone text NOT NULL DEFAULT '',
    email text NOT NULL DEFAULT '',
    avatar_key text NOT NULL DEFAULT '',
    updated_at timestamptz NOT NULL DEFAULT now()
);
ALTER TABLE zarn.user_profiles ENABLE ROW LEVEL SECURITY;
ALTER TABLE zarn.user_profiles FORCE ROW LEVEL SECURITY;
REVOKE ALL ON zarn.user_profiles FROM PUBLIC;
CREATE POLICY owner_all ON zarn.user_profiles TO zarn_owner USING (true) WITH CHECK (true);
GRANT SELECT ON zarn.user_profiles TO zarn_api;
CREATE POLICY fellow_read ON zarn.user_profiles FOR SELECT TO zarn_api
    USING (user_id = ANY ((SELECT zarn.zarn_fellow_users())::uuid[]));

-- Stores the caller's row. A picture key must lie below the caller's own id.
CREATE FUNCTION zarn.zarn_save_profile(p_display_name text DEFAULT '', p_firm text DEFAULT '',
                                       p_phone text DEFAULT '', p_email text DEFAULT '',
                                       p_avatar_key text DEFAULT '')
    RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_key text := coalesce(p_avatar_key, '');
    v_prefix text := v_user.id::text || '/';
BEGIN
    IF v_key <> '' AND (left(v_key, char_length(v_prefix)) <> v_prefix OR char_length(v_key) = char_length(v_prefix)
                        OR v_key LIKE '%..%' OR v_key LIKE '%\\%') THEN
        PERFORM zarn.zarn_refuse(403, 'Das Profilbild muss unter der eigenen Nutzerkennung liegen.');
    END IF;
    INSERT INTO zarn.user_profiles AS u (user_id, display_name, firm, phone, email, avatar_key)
    VALUES (v_user.id, coalesce(p_display_name, ''), coalesce(p_firm, ''), coalesce(p_phone, ''),
            coalesce(p_email, ''), v_key)
    ON CONFLICT (user_id) DO UPDATE
       SET display_name = excluded.display_name, firm = excluded.firm, phone = excluded.phone,
           email = excluded.email, avatar_key = excluded.avatar_key, updated_at = now();
    RETURN true;
END
$$;

GRANT EXECUTE ON FUNCTION zarn.zarn_save_profile(text, text, text, text, text) TO zarn_api;
