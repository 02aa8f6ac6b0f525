/*
 * Checks that pictures are found by resource name whatever its case, and that a miss is a null
 * image from FindBitmapResource but an EResNotFound from LoadBitmapResource.
 */
#include <corelib/BitmapResources.h>

#include <gtest/gtest.h>

namespace {

TEST(BitmapResources, FoundByNameIgnoringCase) {
    const QImage open = FindBitmapResource(QStringLiteral("Qz_OPEN"));
    ASSERT_EQ(open.size(), QSize(16, 16));
    EXPECT_EQ(FindBitmapResource(QStringLiteral("qz_open")), open);
    EXPECT_NE(FindBitmapResource(QStringLiteral("Qz_CLOSE")), open);
    // Its address serves as a module handle that is not null.
    int module = 0;
    EXPECT_EQ(LoadBitmapResource(&module, QStringLiteral("QZ_OPEN")), open);
}

TEST(BitmapResources, AMissingPictureIsNullOrAnError) {
    int module = 0;
    for (const QString& name : {QString(), QStringLiteral("Qz_NOSUCHPICTURE"), QStringLiteral("../Qz_OPEN"),
                                QStringLiteral("bitmaps/Qz_OPEN")}) {
        EXPECT_TRUE(FindBitmapResource(name).isNull()) << name.toStdString();
        EXPECT_THROW(LoadBitmapResource(&module, name), EResNotFound) << name.toStdString();
    }
    try {
        // The picture exists, so what fails here is the null module alone.
        LoadBitmapResource(nullptr, QStringLiteral("Qz_OPEN"));
        ADD_FAILURE() << "a picture of no module";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource Qz_OPEN not found"));
    }
}

} // namespace
