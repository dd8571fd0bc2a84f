/*
 * Wraps libpq so that connections and results free themselves and failures arrive as PgError.
 * Statements pass through checked(), which either returns an owned result or throws. PgPool lends
 * connections to threads through leases, and a lease gives its connection back when it is
 * destroyed. A PgRequestTransaction on such a connection keeps role and caller local to the
 * transaction, so they do not carry over to the next borrower once it has ended.
 */
#include "pg.h"

#include <libpq-fe.h>

namespace ZarnCloud {

namespace {

// libpq ends its messages with a line break, which would spoil the texts built around them. Null
// gives an empty text.
std::string trimmedMessage(const char* text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// A text libpq allocated, freed here; null means the call failed.
std::string takeText(PGconn* conn, char* text)
{
    if (!text)
        throw PgError(trimmedMessage(PQerrorMessage(conn)), "");
    std::string out(text);
    PQfreemem(text);
    return out;
}

// Takes the result; a failed statement becomes a PgError with the server's first message line.
PgResult checked(PGconn* conn, PGresult* raw)
{
    // Ownership is taken before the check, so the throw below frees the result as well. The two
    // error fields point into it and are copied into the PgError first. A null result counts as a
    // fatal error for PQresultStatus and takes the same path.
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    // A query without rows still has the status PGRES_TUPLES_OK. An empty statement has neither
    // status, so a script holding nothing but comments fails here.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = raw ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        throw PgError(trimmedMessage(primary ? primary : PQerrorMessage(conn)), state ? state : "");
    }
    return result;
}

} // namespace

PgError::PgError(const std::string& message, std::string sqlState)
    : std::runtime_error(message), m_sqlState(std::move(sqlState))
{
}

// Copies share one libpq result; PQclear runs when the last copy goes and accepts null.
PgResult::PgResult(pg_result* result) : m_result(result, PQclear) {}

int PgResult::rows() const
{
    return PQntuples(m_result.get());
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

// SQL NULL also reads as an empty text here; isNull() tells the two apart.
std::string PgResult::text(int row, int column) const
{
    const char* value = PQgetvalue(m_result.get(), row, column);
    return std::string(value, static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

std::string_view PgResult::view(int row, int column) const
{
    return {PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(m_result.get(), row, column))};
}

// No row, NULL and an empty text all give "", so callers can use it only where these may mean the
// same.
std::string PgResult::scalar() const
{
    if (rows() == 0 || PQnfields(m_result.get()) == 0 || isNull(0, 0))
        return {};
    return text(0, 0);
}

PgConnection::PgConnection(const PgConnectParams& params) : m_conn(nullptr, PQfinish)
{
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : params) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    // libpq takes the length of both arrays from a closing null. The other pointers lead into
    // params, which outlives the call.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn.reset(PQconnectdbParams(keys.data(), values.data(), 0));
    // A failed attempt usually still returns a connection object, which holds the error message
    // and is freed by m_conn; it is null only when memory ran out.
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
        throw PgError("Keine Verbindung zur Datenbank: " + trimmedMessage(m_conn ? PQerrorMessage(m_conn.get()) : ""),
                      "");
    // Notices ("already exists, skipping") are no news for a caller that asked for IF NOT EXISTS.
    PQsetNoticeProcessor(
        m_conn.get(), [](void*, const char*) {}, nullptr);
}

// The server infers the parameter types, so the SQL casts where that is not enough, as in
// $3::jsonb. Values are passed as C strings and end at the first zero byte; binary data needs
// byteaText().
PgResult PgConnection::exec(const std::string& sql, const PgParams& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    PGresult* raw = PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    return checked(m_conn.get(), raw);
}

// PQexec runs the statements in order and stops at the first error. Without a BEGIN in the text or
// before it, they form one implicit transaction.
void PgConnection::execScript(const std::string& sql)
{
    checked(m_conn.get(), PQexec(m_conn.get(), sql.c_str()));
}

void PgConnection::ensureOpen()
{
    // Reads the status libpq has stored and sends no query. PQreset connects again with the
    // original parameters.
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        PQreset(m_conn.get());
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            throw PgError("Keine Verbindung zur Datenbank: " + trimmedMessage(PQerrorMessage(m_conn.get())), "");
    }
}

// The result includes the quotes, so callers add none: a'b becomes 'a''b'. identifier() does the
// same with double quotes.
std::string PgConnection::literal(const std::string& value)
{
    return takeText(m_conn.get(), PQescapeLiteral(m_conn.get(), value.c_str(), value.size()));
}

std::string PgConnection::identifier(const std::string& value)
{
    return takeText(m_conn.get(), PQescapeIdentifier(m_conn.get(), value.c_str(), value.size()));
}

std::string PgConnection::scramVerifier(const std::string& password, const std::string& role)
{
    return takeText(m_conn.get(), PQencryptPasswordConn(m_conn.get(), password.c_str(), role.c_str(), "scram-sha-256"));
}

PgRequestTransaction::PgRequestTransaction(PgConnection& connection, const std::string& uid) : m_connection(connection)
{
    // SET LOCAL ends with the transaction, so the connection returns to its login role after
    // either COMMIT or ROLLBACK.
    m_connection.execScript("BEGIN; SET LOCAL ROLE zarn_api");
    // zarn.uid is local to the transaction, so a pooled connection starts without one.
    if (!uid.empty())
        setUid(uid);
}

PgRequestTransaction::~PgRequestTransaction()
{
    if (m_open) {
        try {
            m_connection.execScript("ROLLBACK");
        } catch (const PgError&) {
            // A broken connection has no transaction left; the pool reconnects it.
        }
    }
}

void PgRequestTransaction::setUid(const std::string& uid)
{
    // The final true limits the setting to this transaction. set_config is used because SET takes
    // no parameters.
    m_connection.exec("SELECT set_config('zarn.uid', $1, true)", {uid});
}

void PgRequestTransaction::commit()
{
    // m_open is cleared only after COMMIT succeeded; if it throws, the destructor still rolls
    // back.
    m_connection.execScript("COMMIT");
    m_open = false;
}

// Opens nothing yet. A size of 0 or less becomes 1, since acquire() would otherwise wait forever.
PgPool::PgPool(PgConnectParams params, int size) : m_params(std::move(params)), m_unopened(size < 1 ? 1 : size) {}

PgPool::Lease::Lease(PgPool& pool, std::unique_ptr<PgConnection> connection)
    : m_pool(&pool), m_connection(std::move(connection))
{
}

// A moved-from lease holds no connection, so each one is returned once. The pool must outlive its
// leases.
PgPool::Lease::~Lease()
{
    if (m_pool && m_connection)
        m_pool->release(std::move(m_connection));
}

PgPool::Lease PgPool::acquire()
{
    std::unique_lock lock(m_mutex);
    // Idle, unopened and lent connections, with those just being opened, add up to the pool's
    // size. With size 2 and both lent, a third caller waits here.
    m_free.wait(lock, [this] { return !m_idle.empty() || m_unopened > 0; });
    if (!m_idle.empty()) {
        std::unique_ptr<PgConnection> connection = std::move(m_idle.back());
        m_idle.pop_back();
        // Reconnecting can take long, so it happens without the lock and other threads can go on.
        lock.unlock();
        try {
            connection->ensureOpen();
        } catch (...) {
            // A broken connection goes back too; otherwise its place would be lost. The next
            // borrower tries to reconnect it.
            release(std::move(connection));
            throw;
        }
        return Lease(*this, std::move(connection));
    }
    // The place is taken before unlocking, so no other thread can open a connection on it. If
    // opening fails, the handler gives it back and wakes one waiter.
    --m_unopened;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<PgConnection>(m_params));
    } catch (...) {
        std::lock_guard relock(m_mutex);
        ++m_unopened;
        m_free.notify_one();
        throw;
    }
}

void PgPool::release(std::unique_ptr<PgConnection> connection)
{
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
    }
    m_free.notify_one();
}

std::string byteaText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + bytes.size() * 2);
    // unsigned char keeps the index positive for bytes above 127. The bytes 10 and 255 give
    // "\x0aff".
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace ZarnCloud
