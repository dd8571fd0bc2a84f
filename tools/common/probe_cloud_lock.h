#pragma once

#include "core/cloud/cloud_service.h"

#include <QString>
#include <memory>

// A stand-in cloud, installed while it lives, whose edit lock answers the given text for every
// project; otherwise nobody is signed in.
class ProbeLockedCloud : public SignedOutCloudService {
public:
    explicit ProbeLockedCloud(QString text) : m_text(std::move(text)) { CloudService::setInstance(this); }
    ~ProbeLockedCloud() override { CloudService::setInstance(nullptr); }
    ProbeLockedCloud(const ProbeLockedCloud&) = delete;
    ProbeLockedCloud& operator=(const ProbeLockedCloud&) = delete;
    std::optional<QString> editLock(const QString&) const override { return m_text; }

private:
    QString m_text;
};
