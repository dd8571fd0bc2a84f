-- Deleting a shared project in the cloud (its company's owners and admins, or its lead). The
-- deletion is recorded with who was a member then, so their PCs learn of it.
SET LOCAL ROLE zarn_owner;
SET LOCAL search_path = zarn, public, pg_temp;

-- True when the project was deleted; false when the caller sees no such project (deleting again
-- is no failure).
CREATE FUNCTION zarn.zarn_delete_project(p_project text) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = zarn, public, pg_temp
    AS $$
DECLARE
    v_user zarn.auth_users := zarn.zarn_need_caller();
    v_project zarn.projects;
BEGIN
    SELECT * INTO v_project FROM zarn.projects WHERE id = p_project FOR UPDATE;
    IF NOT FOUND OR NOT p_project = ANY (zarn.zarn_my_projects()) THEN
        RETURN false;
    END IF;
    IF NOT p_project = ANY (zarn.zarn_led_projects()) THEN
        PERFORM zarn.zarn_refuse(403, 'Nur Inhaber, Admins und die Bauleitung können ein Projekt löschen.');
    END IF;
    INSERT INTO zarn.deleted_projects AS d (id, company_id, number, name, deleted_by, member_ids)
    VALUES (v_project.id, v_project.company_id, v_project.number, v_project.name, v_user.id,
            coalesce((SELECT array_agg(user_id) FROM zarn.project_members WHERE project_id = p_project), '{}'))
    ON CONFLICT (id) DO UPDATE
       SET company_id = excluded.company_id, number = excluded.number, name = excluded.name,
           deleted_at = now(), deleted_by = excluded.deleted_by, member_ids = excluded.member_ids;
    DELETE FROM zarn.projects WHERE id = p_project;
    RETURN true;
END
$$;

GRANT EXECUTE ON FUNCTION zarn.zarn_delete_project(text) TO zarn_api;
