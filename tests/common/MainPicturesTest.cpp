// Named pictures: loaded once and kept, a missing picture retried, one slot per picture, and every
// picture present in the resources.
#include "core/desktop/Pictures.h"

#include <QPixmap>
#include <gtest/gtest.h>

namespace {

class MainPicturesTest : public ::testing::Test {
protected:
    void TearDown() override { Pictures::setLoader({}); }
};

TEST_F(MainPicturesTest, EveryNamedPictureIsInTheResources) {
    EXPECT_EQ(Pictures::names().size(), 36);
    // Straight from the resources, so that the slots of the other tests stay untouched.
    for (const QString& name : Pictures::names()) {
        const QIcon icon = Pictures::loadFromResources(name);
        EXPECT_FALSE(icon.isNull()) << qPrintable(name);
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << qPrintable(name) << " does not render";
    }
    EXPECT_TRUE(Pictures::loadFromResources("NoSuchPicture").isNull());
    EXPECT_TRUE(Pictures::byName("NoSuchPicture").isNull());
}

TEST_F(MainPicturesTest, APictureIsLoadedOnceAndTheSameObjectIsHandedOut) {
    // IconNote is used nowhere else in this test program before this point.
    int calls = 0;
    Pictures::setLoader([&](const QString& name) {
        ++calls;
        return Pictures::loadFromResources(name);
    });
    const QIcon* first = &IconNote();
    const QIcon* second = &IconNote();
    EXPECT_EQ(first, second);
    EXPECT_LE(calls, 1);
    EXPECT_FALSE(first->isNull());
    EXPECT_NE(&IconNote(), &IconStop()) << "two pictures never share a slot";
}

TEST_F(MainPicturesTest, AMissingPictureIsAskedForAgainUntilItLoads) {
    QStringList asked;
    bool present = false;
    Pictures::setLoader([&](const QString& name) {
        asked << name;
        return present ? Pictures::loadFromResources("IconOK") : QIcon();
    });
    EXPECT_TRUE(Btn_Support_Blue().isNull());
    EXPECT_TRUE(Btn_Support_Blue().isNull());
    EXPECT_EQ(asked, QStringList({"Btn_Support_Blue", "Btn_Support_Blue"}));
    present = true;
    EXPECT_FALSE(Btn_Support_Blue().isNull());
    EXPECT_FALSE(Btn_Support_Blue().isNull());
    EXPECT_EQ(asked.size(), 3) << "once loaded, the picture is kept";
}

} // namespace
