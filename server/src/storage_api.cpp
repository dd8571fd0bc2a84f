/*
 * Keeps uploaded objects as one row in zarn.storage_objects plus one file in the storage folder,
 * named by a digest of bucket and name. An upload inserts the row, streams the bytes into a
 * temporary file, records their SHA-256 in the row and renames the file into place. Downloads and
 * lists take only rows whose sha256 is filled, so an unfinished upload stays unseen. Files cannot
 * be rolled back, so uploads and deletions leave a whenDone callback that follows the
 * transaction's outcome. What a crash still leaves over is swept up by cleanStorageFolder.
 */
#include "storage_api.h"

#include "rest_query.h"
#include "tokens.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <set>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ZarnCloud {

namespace {

namespace fs = std::filesystem;

const std::string kObjectPrefix = "/storage/v1/object/";
// Starts with kObjectPrefix as well, so both the route order and uploadTargetOf have to tell the
// two apart.
const std::string kListPrefix = "/storage/v1/object/list/";
const std::string kDownloadPrefix = "/storage/v1/object/authenticated/";
// 50 * 1024 * 1024 bytes.
constexpr std::size_t kProjectFileLimit = 52428800;
constexpr std::size_t kProfilePictureLimit = 2 * 1024 * 1024;
constexpr std::size_t kSupportLimit = 52428800;

// Two lower-case digits per byte with leading zeros kept, so 0x0f becomes "0f" and a 32-byte
// digest gives 64 characters.
std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

fs::path storageRoot(const Settings& settings)
{
    if (settings.storageDir.empty())
        throw ApiError(503, "Die Dateiablage ist auf diesem Cloud-Server nicht eingerichtet.");
    return fs::path(settings.storageDir);
}

// The first two hex digits name a subfolder, which spreads the files over at most 256 folders.
// storeUpload builds the same path and cleanStorageFolder walks the same two levels, so a change
// of layout has to reach all three.
fs::path objectFile(const Settings& settings, const std::string& hash)
{
    return storageRoot(settings) / hash.substr(0, 2) / hash;
}

// Takes the text up to the first '/', or all of it without one. What is returned is one of the
// names bucketLimit knows; anything else ends in a 404.
std::string bucketOf(const std::string& rest)
{
    const std::string bucket = rest.substr(0, rest.find('/'));
    if (!bucketLimit(bucket))
        throw ApiError(404, "Den Speicherbereich " + bucket + " gibt es nicht.");
    return bucket;
}

// Decoding comes before the check, so that an encoded ".." or "/" is judged by what it stands for.
std::string nameOf(const std::string& encoded)
{
    const std::string name = percentDecoded(encoded, false);
    if (!validObjectName(name))
        throw ApiError(400, "Der Dateiname ist ungültig.");
    return name;
}

// Runs a statement whose result is a single value, which is why the queries here pack their
// columns into one JSON text. SQLSTATE 23505 is PostgreSQL's unique violation, here an object name
// already taken; other database errors go through mapPgError.
std::string run(ApiCall& call, const std::string& sql, const PgParams& params)
{
    try {
        return call.db.exec(sql, params).scalar();
    } catch (const PgError& error) {
        if (error.sqlState() == "23505")
            throw ApiError(409, "Die Datei gibt es schon.");
        throw mapPgError(error, "storage_objects", false);
    }
}

// Digests a body chunk by chunk, so that an upload need not be held in memory. hex() finishes the
// context and may be called only once, after the last add().
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
    }
    void add(const char* data, std::size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &size);
        return hexOf(digest, size);
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_context;
};

std::string randomHex()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    return hexOf(bytes, sizeof bytes);
}

// The path as sent: the library's own decoded path would decode a name twice.
std::string rawPath(const httplib::Request& request)
{
    const std::string& target = request.target.empty() ? request.path : request.target;
    return target.substr(0, target.find('?'));
}

void download(ApiCall& call)
{
    const std::string path = rawPath(call.request);
    // The raw path may spell the prefix differently from the decoded one, so it is checked before
    // its length is cut off.
    if (path.compare(0, kDownloadPrefix.size(), kDownloadPrefix) != 0)
        throw ApiError(404, "Die Datei gibt es nicht.");
    const std::string rest = path.substr(kDownloadPrefix.size());
    const std::string bucket = bucketOf(rest);
    // Without a '/' after the bucket, size + 1 would lie past the end and substr would throw:
    // "support" has 7 characters, the start would be 8. The minimum gives an empty name instead,
    // which nameOf answers with 400.
    const std::string name = nameOf(rest.substr(std::min(rest.size(), bucket.size() + 1)));
    const std::string found =
        run(call,
            "SELECT json_build_object('size', size, 'type', content_type, 'hash', path_hash)::text "
            "FROM zarn.storage_objects WHERE bucket = $1 AND name = $2 AND sha256 <> ''",
            {bucket, name});
    if (found.empty())
        throw ApiError(404, "Die Datei gibt es nicht.");
    const nlohmann::json object = nlohmann::json::parse(found);
    const fs::path file = objectFile(call.settings, object["hash"].get<std::string>());
    // The content provider runs after this handler has returned and is stored in a copyable
    // std::function, while a stream cannot be copied. The shared pointer keeps the file open until
    // the last copy is gone.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*in)
        throw ApiError(404, "Die Datei gibt es nicht.");
    const auto size = object["size"].get<std::size_t>();
    call.response.status = 200;
    call.response.set_content_provider(size, object["type"].get<std::string>(),
                                       [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                           // At most 256 KiB go out per call, and the library
                                           // calls again with a higher offset until the size is
                                           // reached: 600,000 bytes take chunks of 262,144,
                                           // 262,144 and 75,712. Returning false when nothing
                                           // could be read breaks the transfer off.
                                           std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
                                           in->seekg(static_cast<std::streamoff>(offset));
                                           in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                           const auto got = in->gcount();
                                           return got > 0 && sink.write(buffer.data(), static_cast<std::size_t>(got));
                                       });
}

// Files and folders directly below the prefix, newest first; folders carry no id.
void list(ApiCall& call)
{
    const std::string bucket = bucketOf(call.request.path.substr(kListPrefix.size()));
    const auto body = jsonObjectBody(call);
    // jsonObjectBody has already written the 400 answer.
    if (!body)
        return;
    std::string prefix = body->value("prefix", "");
    // Brings the prefix into the form of stored names: "/a/b" becomes "a/b/". Without the closing
    // slash "a/b" would also catch "a/bc"; an empty prefix stays empty and means the top level.
    while (!prefix.empty() && prefix.front() == '/')
        prefix.erase(0, 1);
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    // A missing or null member gives the fallback, and a negative or non-integer one is refused.
    // Too large a value is lowered without an error, so a limit of 50000 becomes 10000.
    const auto number = [&](const char* key, long fallback, long high) {
        const auto it = body->find(key);
        if (it == body->end() || it->is_null())
            return fallback;
        if (!it->is_number_integer() || it->get<long>() < 0)
            throw ApiError(400, std::string(key) + " braucht eine ganze Zahl ab 0.");
        return std::min(it->get<long>(), high);
    };
    const long limit = number("limit", 100, 10000);
    const long offset = number("offset", 0, 1L << 40);
    // Column and direction cannot be bound as SQL parameters and are joined into the statement.
    // They therefore take only the fixed words below, never text from the request.
    std::string column = "created_at";
    std::string order = "DESC";
    if (const auto sort = body->find("sortBy"); sort != body->end() && sort->is_object()) {
        const std::string wanted = sort->value("column", "created_at");
        const std::string direction = sort->value("order", "desc");
        if (wanted != "created_at" && wanted != "updated_at" && wanted != "name")
            throw ApiError(400, "Sortiert wird nach name oder created_at, nicht nach " + wanted + ".");
        if (direction != "asc" && direction != "desc")
            throw ApiError(400, "Sortiert wird mit asc oder desc, nicht mit " + direction + ".");
        // updated_at sorts by created_at, which the answer also gives as updated_at.
        column = wanted == "name" ? "name" : "created_at";
        order = direction == "asc" ? "ASC" : "DESC";
    }
    // The first step cuts the prefix off each name, the second groups by the next segment. With
    // the prefix "a/", the names "a/x.pdf", "a/b/1.png" and "a/b/2.png" give the file "x.pdf" with
    // its id and one folder "b" with a null id, dated by its newest object. The name as second
    // sort key keeps pages steady when dates are equal.
    const std::string sql =
        "WITH o AS (SELECT id, substr(name, char_length($2) + 1) AS rest, size, content_type, created_at "
        "FROM zarn.storage_objects WHERE bucket = $1 AND starts_with(name, $2) AND sha256 <> ''), "
        "e AS (SELECT split_part(rest, '/', 1) AS name, CASE WHEN strpos(rest, '/') = 0 THEN id END AS id, "
        "max(created_at) AS created_at, max(size) AS size, max(content_type) AS content_type FROM o "
        "GROUP BY 1, 2) "
        "SELECT coalesce(json_agg(json_build_object('name', name, 'id', id, 'created_at', created_at, "
        "'updated_at', created_at, 'metadata', CASE WHEN id IS NULL THEN NULL ELSE json_build_object('size', size, "
        "'mimetype', content_type) END)), '[]')::text FROM (SELECT * FROM e ORDER BY " +
        column + " " + order + ", name LIMIT $3 OFFSET $4) r";
    const std::string rows = run(call, sql, {bucket, prefix, std::to_string(limit), std::to_string(offset)});
    call.response.status = 200;
    call.response.set_content(rows, "application/json; charset=utf-8");
}

// Deletes the named objects the caller may delete; answers those deleted.
void remove(ApiCall& call)
{
    const std::string bucket = bucketOf(call.request.path.substr(kObjectPrefix.size()));
    const auto body = jsonObjectBody(call);
    if (!body)
        return;
    const auto prefixes = body->find("prefixes");
    if (prefixes == body->end() || !prefixes->is_array())
        throw ApiError(400, "prefixes braucht eine Liste von Dateinamen.");
    // Entries that are not strings are skipped. The names are compared as they stand, without
    // percent decoding, because they come from JSON and not from a path.
    nlohmann::json names = nlohmann::json::array();
    for (const auto& item : *prefixes)
        if (item.is_string())
            names.push_back(item);
    // One statement deletes and reports, so the answer holds exactly the rows that went; names
    // without a deletable row are simply absent. path_hash comes along because the files can no
    // longer be looked up afterwards.
    const std::string rows = run(
        call,
        "WITH d AS (DELETE FROM zarn.storage_objects WHERE bucket = $1 AND name IN (SELECT json_array_elements_text("
        "$2::json)) RETURNING id, bucket, name, path_hash) SELECT coalesce(json_agg(json_build_object('id', id, "
        "'bucket_id', bucket, 'name', name, 'hash', path_hash)), '[]')::text FROM d",
        {bucket, names.dump()});
    nlohmann::json deleted = nlohmann::json::parse(rows);
    std::vector<fs::path> files;
    for (auto& row : deleted) {
        files.push_back(objectFile(call.settings, row["hash"].get<std::string>()));
        // The hash only serves to find the file and is kept out of the answer.
        row.erase("hash");
    }
    // The files go only after the commit, since a rollback would bring back rows whose bytes were
    // lost. The list is captured by value because it outlives this function. A file that cannot be
    // removed is left to cleanStorageFolder.
    call.whenDone.push_back([files](bool committed) {
        if (!committed)
            return;
        for (const fs::path& file : files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    });
    call.response.status = 200;
    call.response.set_content(deleted.dump(), "application/json; charset=utf-8");
}

void emptyUpload(ApiCall& call)
{
    const auto target = uploadTargetOf(rawPath(call.request));
    if (!target)
        throw ApiError(404, "Unbekannter Pfad " + call.request.path + ".");
    // Serves an upload whose body is already in memory. An empty body counts as complete without
    // calling the sink, so that a length of 0 matches 0 bytes received. Capturing by reference
    // works because storeUpload uses the source before it returns.
    storeUpload(call, *target, call.request.body.size(), [&call](const auto& sink) {
        return call.request.body.empty() || sink(call.request.body.data(), call.request.body.size());
    });
}

} // namespace

std::optional<std::size_t> bucketLimit(const std::string& bucket)
{
    if (bucket == "projektdateien")
        return kProjectFileLimit;
    if (bucket == "profilbilder")
        return kProfilePictureLimit;
    if (bucket == "support")
        return kSupportLimit;
    return std::nullopt;
}

// "/storage/v1/object/support/a/b.txt" gives the bucket "support" and the name "a/b.txt". Neither
// is checked here; storeUpload does that. Without the second test a list call would read as an
// upload to a bucket named "list".
std::optional<UploadTarget> uploadTargetOf(const std::string& path)
{
    if (path.compare(0, kObjectPrefix.size(), kObjectPrefix) != 0 ||
        path.compare(0, kListPrefix.size(), kListPrefix) == 0)
        return std::nullopt;
    const std::string rest = path.substr(kObjectPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return UploadTarget{rest.substr(0, slash), rest.substr(slash + 1)};
}

bool validObjectName(const std::string& name)
{
    if (name.empty() || name.size() > 1024)
        return false;
    std::size_t start = 0;
    // The loop also runs with start equal to the size, so a closing slash is noticed: in "a/" the
    // second segment starts at 2, is empty and refuses the name.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    // As unsigned values the bytes of UTF-8 letters lie above 0x7f and pass; as signed ones they
    // could fall below 0x20.
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
    return true;
}

// The known bucket names hold no '/', so two different pairs never give the same text to digest.
// Stored files are found by this value, so changing it would orphan them.
std::string objectPathHash(const std::string& bucket, const std::string& name)
{
    const std::string digest = sha256(bucket + "/" + name);
    return hexOf(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

// Failures leave by exception, and after the insert they rely on the caller rolling the
// transaction back to take the row away again.
void storeUpload(ApiCall& call, const UploadTarget& target, std::size_t length, const BodySource& body)
{
    const auto limit = bucketLimit(target.bucket);
    if (!limit)
        throw ApiError(404, "Den Speicherbereich " + target.bucket + " gibt es nicht.");
    const std::string name = nameOf(target.name);
    const fs::path root = storageRoot(call.settings);
    const std::string hash = objectPathHash(target.bucket, name);
    std::string type = call.request.get_header_value("Content-Type");
    if (type.empty() || type.size() > 200)
        type = "application/octet-stream";
    // The row first: the bucket's rules and an existing name refuse before a byte is read.
    const std::string id = run(call,
                               "INSERT INTO zarn.storage_objects (bucket, name, owner, size, content_type, path_hash) "
                               "VALUES ($1, $2, $3::uuid, $4::bigint, $5, $6) RETURNING id::text",
                               {target.bucket, name, call.uid, std::to_string(length), type, hash});

    // Errors here are not looked at, because they show up later: without "tmp" the fopen fails,
    // without the subfolder the rename does.
    std::error_code error;
    fs::create_directories(root / "tmp", error);
    fs::create_directories(root / hash.substr(0, 2), error);
    // Lies under the same root as the target, since a rename does not work across file systems.
    const fs::path temporary = root / "tmp" / (randomHex() + ".part");
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        throw std::runtime_error("Die Dateiablage " + root.string() + " ist nicht beschreibbar.");
    Sha256 digest;
    std::size_t received = 0;
    bool written = true;
    // After a failed write the flag stays false and nothing more is written. The sink also stops
    // the source as soon as more than the announced length has arrived, so an overlong body is not
    // read to its end.
    const bool complete = body([&](const char* data, std::size_t size) {
        received += size;
        digest.add(data, size);
        written = written && std::fwrite(data, 1, size, out) == size;
        return written && received <= length;
    });
    // fflush hands the C buffer to the system and fsync puts it on the disk, in that order and
    // before the rename, so that the final name does not stand for bytes not yet stored.
    written = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0 && written;
    std::fclose(out);
    if (!complete || !written || received != length) {
        fs::remove(temporary, error);
        // A failed write also makes the source report an incomplete body, so it is asked first;
        // otherwise a full disk would be blamed on the client with a 400.
        if (!written)
            throw std::runtime_error("Die Datei ließ sich nicht in die Dateiablage schreiben.");
        throw ApiError(400, "Die Datei kam nicht vollständig an.");
    }
    // Makes the row visible to download and list, which ask for a filled sha256. The insert leaves
    // it out because the digest is known only now.
    run(call, "UPDATE zarn.storage_objects SET sha256 = $2 WHERE id = $1::uuid", {id, digest.hex()});
    const fs::path file = root / hash.substr(0, 2) / hash;
    // Puts the finished file under its final name in one step, so a reader never meets a
    // half-written one there.
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("Die Datei ließ sich nicht in der Dateiablage ablegen.");
    }
    // A rolled-back row leaves no file behind.
    call.whenDone.push_back([file](bool committed) {
        std::error_code ignored;
        if (!committed)
            fs::remove(file, ignored);
    });
    nlohmann::ordered_json answer;
    answer["Key"] = target.bucket + "/" + name;
    answer["Id"] = id;
    replyJson(call.response, 200, answer);
}

// The list route has to come before the upload route: both are POST, the first match serves, and
// the list path begins with the upload prefix too.
void addStorageRoutes(Router& router)
{
    router.add({"GET", kDownloadPrefix, true, download});
    router.add({"POST", kListPrefix, true, list});
    router.add({"POST", kObjectPrefix, true, emptyUpload});
    router.add({"DELETE", kObjectPrefix, true, remove});
}

void cleanStorageFolder(PgConnection& db, const Settings& settings)
{
    if (settings.storageDir.empty())
        return;
    const fs::path root(settings.storageDir);
    std::error_code error;
    fs::create_directories(root / "tmp", error);
    // Replaces the folder's rights, leaving access to the owner alone.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, error);
    // Another server on the same folder may be writing right now: only what is older than that
    // upload could take goes.
    const auto settled = fs::file_time_type::clock::now() - std::chrono::minutes(15);
    // A file whose time cannot be read does not count as old and stays.
    const auto old = [&](const fs::path& path) {
        std::error_code failed;
        const auto written = fs::last_write_time(path, failed);
        return !failed && written < settled;
    };
    for (const auto& entry : fs::directory_iterator(root / "tmp", error))
        if (old(entry.path()))
            fs::remove(entry.path(), error);
    std::vector<fs::path> found;
    for (const auto& folder : fs::directory_iterator(root, error)) {
        if (!folder.is_directory() || folder.path().filename() == "tmp")
            continue;
        for (const auto& entry : fs::directory_iterator(folder.path(), error))
            if (old(entry.path()))
                found.push_back(entry.path());
    }
    // Asks the database about at most 1,000 files at a time: 2,500 files make batches starting at
    // 0, 1000 and 2000, the last with 500.
    for (std::size_t start = 0; start < found.size(); start += 1000) {
        const std::size_t end = std::min(found.size(), start + 1000);
        nlohmann::json names = nlohmann::json::array();
        for (std::size_t i = start; i < end; ++i)
            names.push_back(found[i].filename().string());
        const std::string kept = db.exec("SELECT array_to_json(zarn.zarn_storage_kept(ARRAY(SELECT "
                                         "json_array_elements_text($1::json))))::text",
                                         {names.dump()})
                                     .scalar();
        std::set<std::string> keep;
        // An empty result is read as an empty list, and then the whole batch is removed. The names
        // compared are the path hashes, which are also the file names.
        for (const auto& name : nlohmann::json::parse(kept.empty() ? "[]" : kept))
            keep.insert(name.get<std::string>());
        for (std::size_t i = start; i < end; ++i)
            if (!keep.count(found[i].filename().string()))
                fs::remove(found[i], error);
    }
}

} // namespace ZarnCloud
