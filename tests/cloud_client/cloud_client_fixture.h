#pragma once

#include "core/cloud/cloud_client.h"
#include "core/platform/session_store_io.h"
#include "support/cloud_test_server.h"
#include "support/database_fixture.h"

#include <memory>
#include <optional>

// A fresh data folder, the fixture's CA trusted and nothing in the session memory.
class CloudClientFixture : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        SessionStore::write(std::nullopt);
        server = CloudTestServer::info();
        if (server)
            qputenv("ZARNOVA_CLOUD_CA", server->ca.toUtf8());
    }
    void TearDown() override
    {
        SessionStore::write(std::nullopt);
        ZarnDatabaseFixture::TearDown();
    }
    // A client on `url` (the fixture's server by default), loaded from the settings.
    std::unique_ptr<CloudClient> clientOn(const QString& url)
    {
        auto client = std::make_unique<CloudClient>();
        client->saveConfig(url, server->anonKey);
        client->load();
        return client;
    }
    // Signs up a fresh account (confirmed at once) and signs in.
    QString signedIn(CloudClient& client, const QString& tag)
    {
        const QString email = CloudTestServer::freshEmail(tag);
        client.signUp(email, password(), QStringLiteral("Test"));
        client.signIn(email, password());
        return email;
    }

    static QString password() { return QStringLiteral("geheim-123"); }

    std::optional<CloudTestServer::Info> server;
};
