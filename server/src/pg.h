#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace ZarnCloud {

// A failed statement or connection: the server's message and its SQLSTATE ("" for a connection).
class PgError : public std::runtime_error {
public:
    PgError(const std::string& message, std::string sqlState);
    const std::string& sqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

using PgParams = std::vector<std::optional<std::string>>;

class PgResult {
public:
    explicit PgResult(pg_result* result);
    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    // The value without a copy, valid while the result lives.
    std::string_view view(int row, int column) const;
    // The first column of the first row; empty when there is none or it is null.
    std::string scalar() const;

private:
    std::shared_ptr<pg_result> m_result;
};

// Connection keywords for libpq (host, port, dbname, user, password, ...).
using PgConnectParams = std::map<std::string, std::string>;

class PgConnection {
public:
    // Throws PgError when the server cannot be reached or refuses the login.
    explicit PgConnection(const PgConnectParams& params);
    PgConnection(PgConnection&&) noexcept = default;
    PgConnection& operator=(PgConnection&&) noexcept = default;

    // One statement; values only as parameters (text form, null for SQL NULL).
    PgResult exec(const std::string& sql, const PgParams& params = {});
    // Several statements without parameters (migrations, BEGIN; SET LOCAL ...).
    void execScript(const std::string& sql);
    // Reconnects when the connection broke (the database was restarted).
    void ensureOpen();
    // libpq's own escaping for the statements that take no parameters.
    std::string literal(const std::string& value);
    std::string identifier(const std::string& value);
    // The SCRAM verifier of a password, so the clear text never reaches the server.
    std::string scramVerifier(const std::string& password, const std::string& role);

private:
    std::unique_ptr<pg_conn, void (*)(pg_conn*)> m_conn;
};

// One transaction of a request under the zarn_api role, with the caller in zarn.uid. Rolls back
// unless committed.
class PgRequestTransaction {
public:
    PgRequestTransaction(PgConnection& connection, const std::string& uid);
    ~PgRequestTransaction();
    PgRequestTransaction(const PgRequestTransaction&) = delete;
    PgRequestTransaction& operator=(const PgRequestTransaction&) = delete;
    void setUid(const std::string& uid);
    void commit();

private:
    PgConnection& m_connection;
    bool m_open = true;
};

// A fixed number of connections shared by the request threads.
class PgPool {
public:
    PgPool(PgConnectParams params, int size);

    class Lease {
    public:
        Lease(PgPool& pool, std::unique_ptr<PgConnection> connection);
        ~Lease();
        Lease(Lease&&) = default;
        PgConnection& operator*() { return *m_connection; }
        PgConnection* operator->() { return m_connection.get(); }

    private:
        PgPool* m_pool;
        std::unique_ptr<PgConnection> m_connection;
    };

    // Waits for a free connection; opens it on first use. Throws PgError when it cannot connect.
    Lease acquire();

private:
    void release(std::unique_ptr<PgConnection> connection);

    PgConnectParams m_params;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
    int m_unopened;
};

// "\x" and the bytes in hex: the text form of a bytea parameter.
std::string byteaText(const std::string& bytes);

} // namespace ZarnCloud
