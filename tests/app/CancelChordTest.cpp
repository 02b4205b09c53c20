#include "app/CancelChord.h"
#include "crawler/worker/HTTP_Socket.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(CancelChordTest, ACtrlPeriodPressIsAnsweredOnceToTheWorker) {
    CancelChord::install();
    ASSERT_TRUE(HTTP_Socket::CancelChordQuery);
    ASSERT_TRUE(HTTP_Socket::SystemBeep);
    QWidget w;
    w.show();
    EXPECT_FALSE(HTTP_Socket::CancelChordQuery());
    QTest::keyClick(&w, Qt::Key_Period);  // without Ctrl it is an ordinary key
    EXPECT_FALSE(HTTP_Socket::CancelChordQuery());
    QTest::keyClick(&w, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(HTTP_Socket::CancelChordQuery());
    EXPECT_FALSE(HTTP_Socket::CancelChordQuery());
}
