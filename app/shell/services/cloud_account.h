#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// What the top bar needs of the cloud.
struct ShellCloudStatus {
    bool running = false;
    std::optional<QDateTime> lastSync; // local time
};

// The signed-in cloud account; while no module provides it nobody is signed in.
class CloudAccount {
public:
    virtual ~CloudAccount() = default;
    virtual bool signedIn() const = 0;
    virtual QString email() const = 0;
    virtual QString companyName() const = 0;
    virtual ShellCloudStatus status() const = 0;
    // One complete synchronisation; `done` (if any) runs once it has ended, also when it did not start.
    virtual void sync(std::function<void()> done = {}) = 0;
    virtual void openMyProfile() = 0;
    virtual void signOut() = 0;
};
