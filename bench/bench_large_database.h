#pragma once

#include "core/data/zarn_connection.h"

#include <QString>
#include <chrono>
#include <filesystem>

// A large database for start-up benchmarks: `megabytes` rows of a 1 MB blob in a table of their
// own, written without the log, then back in the program's WAL mode. The file's time is set 10 s
// back, so it tells the file apart from any later write.
namespace ZarnBenchLargeDatabase {

inline void fill(const QString& file, int megabytes)
{
    ZarnConnection c(file, ZarnConnection::Mode::readWrite);
    c.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
    c.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    c.transaction([&](ZarnExecutor& tx) {
        tx.execute(QStringLiteral("CREATE TABLE bench_payload (id INTEGER PRIMARY KEY, body BLOB NOT NULL)"));
        tx.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "INSERT INTO bench_payload (id, body) SELECT i, zeroblob(1000000) FROM n"),
                   {megabytes});
    });
    c.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    c.close();
    std::filesystem::last_write_time(std::filesystem::path(file.toStdString()),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
}

} // namespace ZarnBenchLargeDatabase
