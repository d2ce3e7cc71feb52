// The main of the test programs that drive the window (the window's own and
// the front end's, which compares against it): a QApplication before anything
// else, on the offscreen platform also when the test list is read without
// CTest's settings.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
