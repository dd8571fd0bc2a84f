/*
 * Runs the GoogleTest suite inside a Qt application, within a temporary user environment that is
 * set up before the application starts and removed after it has ended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef ZARN_TEST_WIDGETS
#include "core/platform/web_view_environment.h"

#include <QApplication>
using ZarnTestApplication = QApplication;
#else
#include <QGuiApplication>
using ZarnTestApplication = QGuiApplication;
#endif

namespace ZarnTestEnv {
void setUp();
void tearDown();
} // namespace ZarnTestEnv

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZarnTestEnv::setUp();
#ifdef ZARN_TEST_WIDGETS
    ZarnPlatform::prepareWebViewEnvironment();
#endif
    int result = 0;
    {
        // The inner block destroys the application before tearDown() deletes the folders it was
        // pointed to.
        ZarnTestApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    ZarnTestEnv::tearDown();
    return result;
}
