// The program's icon file for the Windows resources: every size the window class and the shell
// pick from, each a 32-bit picture that decodes to its declared size.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QtEndian>

namespace kasro {
namespace {

TEST(HostResources, ProgramIconHoldsTheSevenSizes) {
    QFile file(QStringLiteral(KASRO_TEST_SOURCE_DIR "/assets/icons/kasro.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    ASSERT_GE(ico.size(), 6);
    const auto* bytes = reinterpret_cast<const uchar*>(ico.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 2), 1);  // an icon, not a cursor
    const int count = qFromLittleEndian<quint16>(bytes + 4);
    ASSERT_GE(ico.size(), 6 + 16 * count);

    QList<int> sizes;
    for (int i = 0; i < count; ++i) {
        const uchar* entry = bytes + 6 + 16 * i;
        const int width = entry[0] ? entry[0] : 256;
        const int height = entry[1] ? entry[1] : 256;
        EXPECT_EQ(width, height);
        EXPECT_EQ(qFromLittleEndian<quint16>(entry + 6), 32) << width;  // bits per pixel
        const quint32 length = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        ASSERT_LE(qint64(offset) + length, ico.size()) << width;
        const QImage picture = QImage::fromData(ico.mid(offset, length));
        EXPECT_EQ(picture.size(), QSize(width, height)) << width;
        sizes << width;
    }
    EXPECT_EQ(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace kasro
