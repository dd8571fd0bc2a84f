-- Problem reports sent from the program: the report's data with the files it stored in the bucket
-- "support". Only the sender reads its own reports; the support team reads them as the owner.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

CREATE TABLE zarn.support_reports (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES zarn.auth_users ON DELETE CASCADE,
    daten json NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);
ALTER TABLE zarn.support_reports ENABLE ROW LEVEL SECURITY;
ALTER TABLE zarn.support_reports FORCE ROW LEVEL SECURITY;
REVOKE ALL ON zarn.support_reports FROM PUBLIC;
CREATE POLICY owner_all ON zarn.support_reports TO zarn_owner USING (true) WITH CHECK (true);
GRANT SELECT ON zarn.support_reports TO zarn_api;
CREATE POLICY own_read ON zarn.support_reports FOR SELECT TO zarn_api USING (user_id = zarn.uid());

-- Records one report of the caller and answers its number. Every listed file must lie below the
-- caller's own folder of the bucket.
CREATE FUNCTION zarn.zarn_support_senden(p_daten json)
    RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_prefix text := v_user.id::text || '/';
    v_file json;
    v_id uuid;
BEGIN
    IF p_daten IS NULL OR json_typeof(p_daten) <> 'object' THEN
        PERFORM zarn.zarn_refuse(400, 'Die Meldung hat keine Daten.');
    END IF;
    IF p_daten -> 'anhaenge' IS NOT NULL AND json_typeof(p_daten -> 'anhaenge') <> 'null' THEN
        IF json_typeof(p_daten -> 'anhaenge') <> 'array' THEN
            PERFORM zarn.zarn_refuse(400, 'Die Anhänge der Meldung sind keine Liste.');
        END IF;
        FOR v_file IN SELECT * FROM json_array_elements(p_daten -> 'anhaenge') LOOP
            IF left(coalesce(v_file ->> 'pfad', ''), char_length(v_prefix)) <> v_prefix
               OR coalesce(v_file ->> 'pfad', '') LIKE '%..%' THEN
                PERFORM zarn.zarn_refuse(403, 'Ein Anhang liegt nicht im eigenen Support-Ordner.');
            END IF;
        END LOOP;
    END IF;
    INSERT INTO zarn.support_reports (user_id, daten) VALUES (v_user.id, p_daten) RETURNING id INTO v_id;
    RETURN 'Meldung ' || upper(left(v_id::text, 8));
END
$$;

GRANT EXECUTE ON FUNCTION zarn.zarn_support_senden(json) TO zarn_api;
