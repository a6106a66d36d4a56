#include <QApplication>
#include <gmock/gmock.h>

// Test programs that touch Qt widgets share this main. Listing the tests needs no display,
// so the application object is created only when tests really run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
