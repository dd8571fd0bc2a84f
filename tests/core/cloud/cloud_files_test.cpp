#include "core/cloud/cloud_files.h"

#include "core/cloud/cloud_service.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SignedInCloud : public SignedOutCloudService {
public:
    std::optional<CloudSession> session() const override
    {
        return CloudSession{QStringLiteral("u1"), QStringLiteral("a@b.at"), QStringLiteral("A")};
    }
};

// The answer of one ensureLocal call, after checking it did not come before the call returned.
std::optional<bool> answerOf(const QString& path)
{
    std::optional<bool> answer;
    CloudFiles().ensureLocal(path, [&answer](bool local) { answer = local; });
    EXPECT_FALSE(answer.has_value()) << "answered synchronously";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000)) << "no answer";
    return answer;
}

} // namespace

TEST(CloudFilesTest, EnsureLocalAnswersLaterWhetherTheFileIsHere)
{
    const QString dir = ZarnTestEnv::freshDir();
    const QString existing = dir + QStringLiteral("/plan.pdf");
    QFile out(existing);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4");
    out.close();
    const QString missing = dir + QStringLiteral("/fehlt.pdf");

    EXPECT_EQ(answerOf(QStringLiteral("  ")), std::optional(false));
    EXPECT_EQ(answerOf(existing), std::optional(true));
    EXPECT_EQ(answerOf(missing), std::optional(false)); // nobody signed in
    EXPECT_EQ(answerOf(dir), std::optional(false));     // a folder is not the file

    SignedInCloud cloud;
    CloudService::setInstance(&cloud);
    EXPECT_EQ(answerOf(existing), std::optional(true));
    EXPECT_EQ(answerOf(missing), std::optional(false));
    CloudService::setInstance(nullptr);
}
