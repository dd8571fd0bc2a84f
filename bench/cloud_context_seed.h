/*
 * Builds one SQL script for the seed data and feeds it to psql over standard input. The cloud must
 * be running and the user signed up first, because contextSeedSql() writes that account's id into
 * the script, which runAdminSql() then executes. The rows go in within one transaction, so an
 * error before COMMIT leaves none of them behind.
 */
#pragma once

// The context of a user in 200 shared projects of 20 members each, beside 1,000 projects of
// other companies with 20 members each, filled into a throw-away bench cloud through psql as
// the cluster's administrator. The user's account is "last@bench.zarnova.de".
#include "cloud_bench_env.h"

#include <QProcess>
#include <cstdio>
#include <string>

namespace ZarnCloudBench {

inline bool runAdminSql(const Cloud& cloud, const std::string& sql)
{
    QProcess psql;
    // With ON_ERROR_STOP, psql ends at the first failing statement with a non-zero exit code;
    // without it, a script with errors read from standard input would still end with 0.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-h"), QString::fromStdString(cloud.pgSocket), QStringLiteral("-U"),
                QStringLiteral("zarn_admin"), QStringLiteral("-d"), QStringLiteral("zarn"), QStringLiteral("-q"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")});
    if (!psql.waitForStarted(10000))
        return false;
    psql.write(QByteArray::fromStdString(sql));
    // The end of input is what makes psql finish. With the channel left open it would wait for
    // more statements until the time limit below.
    psql.closeWriteChannel();
    if (!psql.waitForFinished(300000))
        return false;
    if (psql.exitCode() != 0)
        std::fprintf(stderr, "%s", psql.readAllStandardError().constData());
    return psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
}

// 7,000 accounts; the user owns a company of 20 without projects and is a direct member of 200
// projects of other companies (19 others each); 1,000 further projects stay out of sight.
inline std::string contextSeedSql(const std::string& userId)
{
    // Company 0 is the user's: person 1 is left out there, so the user and persons 2 to 20 make
    // 20. Projects go to companies 1 + n % 60, thus 1 to 60 and never 0. Members are picked by 1 +
    // (n * 23 + k * 331) % 7000: project 1 gets persons 24, 355, 686 and so on. As k stays below
    // 20, the offsets reach at most 6,289, under 7,000, so nobody appears twice in a project.
    // Projects 1 to 200 take 19 persons plus the user, which makes 4,000 memberships in the user's
    // context.
    return R"SQL(
BEGIN;
INSERT INTO zarn.auth_users (id, email, encrypted_password, confirmed_at)
SELECT ('00000000-0000-4000-8000-' || lpad(to_hex(i), 12, '0'))::uuid, 'person' || i || '@bench.zarnova.de', 'x', now()
  FROM generate_series(1, 7000) i;
CREATE TEMP TABLE person AS
SELECT i, ('00000000-0000-4000-8000-' || lpad(to_hex(i), 12, '0'))::uuid AS id, 'person' || i || '@bench.zarnova.de' AS email
  FROM generate_series(1, 7000) i;
INSERT INTO zarn.companies (id, name)
SELECT ('10000000-0000-4000-8000-' || lpad(to_hex(c), 12, '0'))::uuid, 'Firma ' || c FROM generate_series(0, 60) c;
INSERT INTO zarn.company_members (company_id, user_id, role, email, display_name)
VALUES ('10000000-0000-4000-8000-000000000000', ')SQL" +
           userId + R"SQL(', 'owner', 'last@bench.zarnova.de', 'Bench Nutzer');
INSERT INTO zarn.company_members (company_id, user_id, role, email, display_name)
SELECT ('10000000-0000-4000-8000-' || lpad(to_hex(c), 12, '0'))::uuid, p.id,
       CASE WHEN p.i % 20 = 1 THEN 'owner' WHEN p.i % 20 = 2 THEN 'admin' ELSE 'member' END, p.email, 'Person ' || p.i
  FROM generate_series(0, 60) c JOIN person p ON p.i BETWEEN c * 100 + 1 AND c * 100 + 20
 WHERE c > 0 OR p.i > 1;
INSERT INTO zarn.projects (id, company_id, number, name, meta)
SELECT 'projekt-' || n, ('10000000-0000-4000-8000-' || lpad(to_hex(1 + n % 60), 12, '0'))::uuid,
       '2026-' || lpad(n::text, 4, '0'), 'Bauvorhaben ' || n,
       ('{"id":"projekt-' || n || '","number":"2026-' || lpad(n::text, 4, '0') || '","name":"Bauvorhaben ' || n ||
        '","location":"Musterstraße ' || n || ', 80331 München","client":"Wohnbau Linde AG","type":"Neubau",' ||
        '"phase":"LP 8","status":"Aktiv","projectManager":"Person ' || n || '","startDate":"2026-01-12",' ||
        '"endDate":"2027-06-30","description":"Wohnanlage mit Tiefgarage","imagePath":"","colorValue":4280191205,' ||
        '"countryProfile":"DE","classificationSystem":"DIN 276","librarySystem":"STLB","exchangeFormat":"GAEB",' ||
        '"currency":"EUR","budget":15000.0}')::json
  FROM generate_series(1, 1200) n;
-- The user in projects 1 to 200 with 19 others in each; 20 in every other project.
INSERT INTO zarn.project_members (project_id, user_id, role, email, display_name, firm, functions)
SELECT 'projekt-' || n, ')SQL" +
           userId + R"SQL(', 'member', 'last@bench.zarnova.de', 'Bench Nutzer', 'Bench GmbH', '["termine"]'
  FROM generate_series(1, 200) n;
INSERT INTO zarn.project_members (project_id, user_id, role, email, display_name, firm, functions)
SELECT 'projekt-' || n, p.id, CASE WHEN k = 0 THEN 'lead' WHEN k % 5 = 0 THEN 'viewer' ELSE 'member' END, p.email,
       'Person ' || p.i, 'Firma ' || (p.i % 37), CASE WHEN k = 1 THEN '["kosten","buchhaltung"]' ELSE '[]' END::json
  FROM generate_series(1, 1200) n CROSS JOIN generate_series(0, CASE WHEN n <= 200 THEN 18 ELSE 19 END) k
  JOIN person p ON p.i = 1 + (n * 23 + k * 331) % 7000;
COMMIT;
ANALYZE;
)SQL";
}

} // namespace ZarnCloudBench
