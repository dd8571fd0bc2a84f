/*
 * Drives the storage routes of a running server over HTTP and checks the outcome in the replies,
 * in the database and in the folder on disk. The fixture adds the HTTP calls to the team of users;
 * buildTeam() has to run first in a test, because the helpers use the users' ids and tokens and
 * the company. fileProject() then shares a project and gives three users different roles in it.
 * Two tests start a server of their own, one to measure its memory and one to restart it on a
 * prepared folder.
 */
#include "cloud_env.h"
#include "cloud_team.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using CloudTests::TeamUser;
using nlohmann::json;

// The sequence of mt19937 is fixed by the standard, so the same seed gives the same bytes on each
// run. Keeping the low 8 bits of a draw covers all byte values, zero included, so the content is
// binary and not text.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Hashes with the sha256sum program, independently of the server's code. A mismatch then prints
// two short digests instead of 300,000 bytes.
std::string shellDigest(const std::string& bytes)
{
    // mkstemp() writes the chosen name into this array, so it must be writable; the shell command
    // and the removal below use that name.
    char pattern[] = "/tmp/zarn-storage-XXXXXX";
    const int fd = ::mkstemp(pattern);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function returning a string.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    std::string out;
    if (std::FILE* pipe = ::popen(("sha256sum " + std::string(pattern)).c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    std::remove(pattern);
    // sha256sum prints the digest, blanks and the file name; the part before the first blank is
    // the digest.
    return out.substr(0, out.find(' '));
}

// Reads the highest resident memory the process has had so far, which Linux reports as VmHWM in
// kB. From "VmHWM:   20480 kB" stol() skips the blanks, stops at the unit and gives 20480. The
// result is -1 when the process or the line is not found.
long peakResidentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class CloudStorage : public CloudTests::CloudTeam {
protected:
    // The key goes into the URL as given, without encoding, so a test can send "..", "%2F" or
    // "%5C" itself. Without `through` the request goes to the fixture's main server; an
    // ExtraServer is reached only by passing its client.
    CloudEnv::Reply upload(const TeamUser& u, const std::string& bucket, const std::string& key,
                           const std::string& bytes, CloudEnv::Client* through = nullptr)
    {
        return (through ? through : client.get())
            ->sendRaw("POST", "/storage/v1/object/" + bucket + "/" + key, bytes,
                      {{"Authorization", "Bearer " + u.token}, {"x-upsert", "false"}});
    }
    CloudEnv::Reply download(const TeamUser& u, const std::string& bucket, const std::string& key)
    {
        return client->sendRaw("GET", "/storage/v1/object/authenticated/" + bucket + "/" + key, "",
                               {{"Authorization", "Bearer " + u.token}});
    }
    CloudEnv::Reply list(const TeamUser& u, const std::string& prefix)
    {
        return client->send("POST", "/storage/v1/object/list/projektdateien",
                            {{"prefix", prefix},
                             {"limit", 100},
                             {"offset", 0},
                             {"sortBy", {{"column", "created_at"}, {"order", "desc"}}}},
                            u.token);
    }
    // The id combines the start of a's id with the process number, which keeps test programs
    // running side by side apart. n becomes member, b viewer and l lead; s gets no invitation and
    // serves as the outsider.
    std::string fileProject()
    {
        const std::string id = "F-" + a.id.substr(0, 8) + "-" + std::to_string(::getpid());
        EXPECT_EQ(rpc(a, "zarn_share_project", {{"p_project", id}, {"p_company", company}}).status, 200);
        invite(a, n, {{"p_company", company}, {"p_project", id}, {"p_role", "member"}});
        invite(a, b, {{"p_company", company}, {"p_project", id}, {"p_role", "viewer"}});
        invite(a, l, {{"p_company", company}, {"p_project", id}, {"p_role", "lead"}});
        return id;
    }
};

TEST_F(CloudStorage, ProjectFilesFollowTheProjectsRulesAndComeBackUnchanged)
{
    buildTeam();
    const std::string p = fileProject();
    const std::string folder = p + "/plaene/plan_revisions/r7/";
    const std::string plan = randomBytes(300000, 7);
    ASSERT_EQ(upload(n, "projektdateien", folder + "a1b2c3d4e5_Grundriss_OG.pdf", plan).status, 200);
    // list() sorts by created_at, newest first. The pause gives the two uploads clearly different
    // times; without it their order in the reply could be accidental.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(upload(n, "projektdateien", folder + "f6a7b8c9d0_Grundriss_OG.pdf", "neuer").status, 200);
    ASSERT_EQ(upload(l, "projektdateien", p + "/dokumente/documents/d1/stand/x_Vertrag.pdf", "v").status, 200);

    const CloudEnv::Reply files = list(n, folder);
    ASSERT_EQ(files.status, 200) << files.text;
    ASSERT_EQ(files.body.size(), 2u) << files.text;
    EXPECT_EQ(files.body[0]["name"], "f6a7b8c9d0_Grundriss_OG.pdf");
    EXPECT_EQ(files.body[1]["name"], "a1b2c3d4e5_Grundriss_OG.pdf");
    EXPECT_TRUE(files.body[0]["id"].is_string());
    // A listing shows only the next level below the prefix, here given without a closing slash.
    // "plaene" holds two files further down but appears once, and its null id tells a folder from
    // a file.
    const CloudEnv::Reply folders = list(b, p);
    ASSERT_EQ(folders.body.size(), 2u) << folders.text;
    EXPECT_EQ(folders.body[0]["name"], "dokumente");
    EXPECT_EQ(folders.body[1]["name"], "plaene");
    EXPECT_TRUE(folders.body[0]["id"].is_null());

    const CloudEnv::Reply fetched = download(b, "projektdateien", folder + "a1b2c3d4e5_Grundriss_OG.pdf");
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(shellDigest(fetched.text), shellDigest(plan));
    EXPECT_EQ(fetched.text.size(), plan.size());

    struct Case {
        const TeamUser* who;
        std::string key;
        int status;
    };
    // The refusals fall into three kinds: 409 for an existing name, 403 for a viewer or an
    // outsider, and 400 for a malformed key. The last kind covers "..", plain or percent-encoded,
    // an empty segment and an encoded backslash.
    const std::vector<Case> uploads = {
        {&n, folder + "a1b2c3d4e5_Grundriss_OG.pdf", 409}, // the name exists: nothing is overwritten
        {&b, folder + "viewer.pdf", 403},
        {&s, p + "/fremd.pdf", 403},
        {&n, p + "/../../x", 400},
        {&n, p + "%2F..%2F..%2Fx", 400},
        {&n, p + "//doppelt.pdf", 400},
        {&n, p + "/a%5Cb.pdf", 400},
    };
    for (const Case& c : uploads)
        EXPECT_EQ(upload(*c.who, "projektdateien", c.key, "x").status, c.status) << c.key;
    EXPECT_EQ(upload(n, "andere", p + "/x", "x").status, 404);
    // The refused upload under this name sent "x"; the first content must still be there in full.
    EXPECT_EQ(download(n, "projektdateien", folder + "a1b2c3d4e5_Grundriss_OG.pdf").text, plan);

    // Another company's user neither reads nor lists the files.
    EXPECT_EQ(download(s, "projektdateien", folder + "a1b2c3d4e5_Grundriss_OG.pdf").status, 404);
    EXPECT_EQ(list(s, folder).text, "[]");
    // A member asking for a missing file gets the same 404 as the outsider asking for an existing
    // one, so the status does not reveal whether a file exists.
    EXPECT_EQ(download(n, "projektdateien", folder + "fehlt.pdf").status, 404);

    // Nothing reached a path made of the name: the folder holds only digests.
    const std::filesystem::path storage = CloudEnv::info()->dir + "/storage";
    // Appended to the storage folder, the key p/../../x would resolve to x beside that folder. The
    // next check looks one level higher.
    EXPECT_FALSE(std::filesystem::exists(CloudEnv::info()->dir + "/x"));
    EXPECT_FALSE(std::filesystem::exists(storage.parent_path().parent_path() / "x"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage))
        EXPECT_EQ(entry.path().filename().string().find("Grundriss"), std::string::npos);

    // Members may not delete; the lead may, and the bytes go with the row.
    const json doomed = {{"prefixes", {folder + "a1b2c3d4e5_Grundriss_OG.pdf"}}};
    // A refused deletion is no error: the reply lists the objects that were deleted, and for the
    // member that list is empty.
    EXPECT_EQ(client->send("DELETE", "/storage/v1/object/projektdateien", doomed, n.token).text, "[]");
    const CloudEnv::Reply deleted = client->send("DELETE", "/storage/v1/object/projektdateien", doomed, l.token);
    ASSERT_EQ(deleted.body.size(), 1u) << deleted.text;
    EXPECT_EQ(download(n, "projektdateien", folder + "a1b2c3d4e5_Grundriss_OG.pdf").status, 404);
    EXPECT_EQ(list(n, folder).body.size(), 1u);

    // Deleting the project removes its files' rows.
    ASSERT_EQ(rpc(a, "zarn_delete_project", {{"p_project", p}}).body, true);
    // The first segment of an object's name is the project id, so split_part() finds the rows of
    // this project in whatever subfolder they lie.
    EXPECT_EQ(
        admin->exec("SELECT count(*) FROM zarn.storage_objects WHERE split_part(name, '/', 1) = $1", {p}).scalar(),
        "0");
}

// In both buckets the first segment of the key must be the uploader's own id. Reading differs: a
// can fetch n's picture while s cannot, and n's support package stays hidden even from a.
TEST_F(CloudStorage, PicturesAndSupportPackagesLieBelowTheOwnId)
{
    buildTeam();
    const std::string picture = n.id + "/profilbild_1.jpg";
    EXPECT_EQ(upload(n, "profilbilder", picture, "jpeg").status, 200);
    EXPECT_EQ(upload(n, "profilbilder", a.id + "/profilbild_1.jpg", "jpeg").status, 403);
    EXPECT_EQ(download(a, "profilbilder", picture).text, "jpeg");
    EXPECT_EQ(download(s, "profilbilder", picture).status, 404);
    // The limit for pictures is 2 MiB, 2,097,152 bytes, inclusive: one byte more gives 413,
    // exactly that size is stored.
    EXPECT_EQ(upload(n, "profilbilder", n.id + "/gross.jpg", std::string(2 * 1024 * 1024 + 1, 'j')).status, 413);
    EXPECT_EQ(upload(n, "profilbilder", n.id + "/genau.jpg", std::string(2 * 1024 * 1024, 'j')).status, 200);
    // Only the own pictures can be deleted.
    const CloudEnv::Reply foreign =
        client->send("DELETE", "/storage/v1/object/profilbilder", {{"prefixes", {picture}}}, a.token);
    EXPECT_EQ(foreign.text, "[]");
    // One entry in the reply also proves that the attempt by a before it left the picture in
    // place.
    EXPECT_EQ(client->send("DELETE", "/storage/v1/object/profilbilder", {{"prefixes", {picture}}}, n.token).body.size(),
              1u);

    EXPECT_EQ(upload(n, "support", n.id + "/paket.zip", "zip").status, 200);
    EXPECT_EQ(upload(n, "support", a.id + "/paket.zip", "zip").status, 403);
    EXPECT_EQ(download(a, "support", n.id + "/paket.zip").status, 404);
}

TEST_F(CloudStorage, SupportReportsListOnlyTheOwnFilesAndKeepTheirText)
{
    buildTeam();
    // Builds a report with one attachment; the path is the part the cases below vary.
    const auto daten = [](const std::string& path) {
        return json{{"beschreibung", "Plan weiß"},
                    {"anhaenge", json::array({{{"pfad", path}, {"name", "a.png"}, {"groesse", 3}}})}};
    };
    const CloudEnv::Reply sent = rpc(n, "zarn_support_senden", {{"p_daten", daten(n.id + "/20260305-070809-1/a.png")}});
    ASSERT_EQ(sent.status, 200) << sent.text;
    ASSERT_TRUE(sent.body.is_string());
    EXPECT_EQ(sent.body.get<std::string>().rfind("Meldung ", 0), 0u);
    const std::string stored =
        admin->exec("SELECT daten::text FROM zarn.support_reports WHERE user_id = $1", {n.id}).scalar();
    const std::string sentText = daten(n.id + "/20260305-070809-1/a.png").dump();
    // The column must return the text as it was sent. A jsonb column would fail here, since its
    // text form puts a blank after each colon.
    EXPECT_EQ(stored, sentText);

    EXPECT_EQ(rpc(n, "zarn_support_senden", {{"p_daten", daten(a.id + "/x/a.png")}}).status, 403);
    // This path starts with n's own id but climbs out of it with "..", so comparing the beginning
    // alone would let it pass.
    EXPECT_EQ(rpc(n, "zarn_support_senden", {{"p_daten", daten(n.id + "/../" + a.id + "/a.png")}}).status, 403);
    EXPECT_EQ(rpc(n, "zarn_support_senden", {{"p_daten", "Text"}}).status, 400);
    EXPECT_EQ(client->send("POST", "/rest/v1/rpc/zarn_support_senden", {{"p_daten", json::object()}}, "").status, 401);
}

// The server is started for this test alone, because the peak value covers a process's whole life
// and other tests' uploads would count too. The limit is 50 MiB, 52,428,800 bytes; the first
// upload is one byte larger.
TEST_F(CloudStorage, AnOversizedUploadIsRefusedFromItsLengthWithLittleMemory)
{
    buildTeam();
    const std::string p = fileProject();
    CloudEnv::ExtraServer server({});
    ASSERT_GT(server.port(), 0);
    CloudEnv::Client own(server.port());
    const std::string big(52428801, 'z');
    EXPECT_EQ(upload(n, "projektdateien", p + "/gross.bin", big, &own).status, 413);
    const long peak = peakResidentKb(server.pid());
    std::printf("Spitzenspeicher des Servers nach 52.428.801 Bytes: %ld kB\n", peak);
    EXPECT_GT(peak, 0);
    // The bound is 100 MiB. The test's own copy of the data lies in another process and does not
    // count.
    EXPECT_LT(peak, 100 * 1024) << "kB";
    // The connection stays usable and nothing was stored.
    EXPECT_EQ(own.send("GET", "/health").status, 200);
    EXPECT_EQ(download(n, "projektdateien", p + "/gross.bin").status, 404);
    // Exactly the limit is taken, streamed to disk.
    EXPECT_EQ(upload(n, "projektdateien", p + "/genau.bin", std::string(52428800, 'z'), &own).status, 200);
    EXPECT_LT(peakResidentKb(server.pid()), 100 * 1024) << "kB";
}

TEST_F(CloudStorage, FilesWithoutARowAreRemovedAtStart)
{
    buildTeam();
    const std::string p = fileProject();
    char pattern[] = "/tmp/zarn-storage-dir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    std::string kept;
    {
        // The block destroys the first server before the folder is changed and the second server
        // starts on it.
        CloudEnv::ExtraServer first({"storage_dir=" + folder.string()});
        CloudEnv::Client own(first.port());
        ASSERT_EQ(upload(n, "projektdateien", p + "/bleibt.pdf", "inhalt", &own).status, 200);
    }
    // After a single upload the folder is expected to hold one regular file, the stored content.
    // Its name cannot be derived from the key, so it is searched for.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    std::filesystem::create_directories(folder / "ab");
    // Age matters to the cleaning: a file without a row goes only when it is old enough. One hour
    // is old enough here, while laeuft.part, written just now, has to survive as an upload in
    // progress.
    const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::filesystem::path& stray : {folder / "ab" / "abcdef", folder / "tmp" / "halb.part"}) {
        // The unnamed stream closes at the end of this statement. The time must be set afterwards,
        // because a later write would renew it.
        std::ofstream(stray) << "übrig";
        std::filesystem::last_write_time(stray, stale);
    }
    // The uploaded file gets the same age as the strays, so it can survive only because of its row
    // and not because it is new.
    std::filesystem::last_write_time(kept, stale);
    std::ofstream(folder / "tmp" / "laeuft.part") << "gerade im Schreiben";
    {
        CloudEnv::ExtraServer second({"storage_dir=" + folder.string()});
        ASSERT_GT(second.port(), 0);
        EXPECT_FALSE(std::filesystem::exists(folder / "ab" / "abcdef"));
        EXPECT_FALSE(std::filesystem::exists(folder / "tmp" / "halb.part"));
        EXPECT_TRUE(std::filesystem::exists(folder / "tmp" / "laeuft.part"));
        EXPECT_TRUE(std::filesystem::exists(kept));
        CloudEnv::Client own(second.port());
        EXPECT_EQ(client
                      ->sendRaw("GET", "/storage/v1/object/authenticated/projektdateien/" + p + "/bleibt.pdf", "",
                                {{"Authorization", "Bearer " + n.token}})
                      .status,
                  404)
            << "der Hauptserver hat einen anderen Ordner";
        // The same request succeeds here: the second server has the folder with the bytes.
        EXPECT_EQ(own.sendRaw("GET", "/storage/v1/object/authenticated/projektdateien/" + p + "/bleibt.pdf", "",
                              {{"Authorization", "Bearer " + n.token}})
                      .text,
                  "inhalt");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
