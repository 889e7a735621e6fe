/*
 * Checks how a member's photo file is fitted into the member window's 307 by 210 photo box,
 * through CarregaFotoStretch for a file and AjustaFotoStretch for an image. Each test writes a
 * solid red picture of a known size into a StationFolder and loads it into the form's imgFoto
 * label. It then grabs the label, strips the frame and takes the rectangle that the red pixels
 * cover, which it compares with the expected placement. Uncovered margins must show
 * PhotoBackground. Other cases cover files that are missing, hidden, folders, unreadable or of a
 * format that is not accepted, and a box of zero size.
 */
#include "handoff/MemberWindowForm.h"
#include "handoff/PhotoStretch.h"
#include "support/StationFolder.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

using handoff::MemberInfoForm;
using testing_support::StationFolder;

namespace {

bool isRed(QRgb pixel)
{
    // Loose thresholds, so that a pixel still counts as red after scaling and JPEG compression
    // have blurred its colour.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isPhotoBackground(QRgb pixel)
{
    return QColor(pixel) == handoff::PhotoBackground;
}

// The photo box as the window shows it: its frame stripped from the grabbed image.
QImage boxContents(QLabel &box)
{
    const QRect inside = box.contentsRect();
    return box.grab().toImage().copy(inside);
}

// Grows a null QRect by one pixel for each red pixel found; an image with no red returns a null
// rectangle.
QRect redArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixel(x, y)))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Allows one pixel of slack on each edge, because a scaled edge that falls on a half pixel, such
// as 52.5 rows, can round either way.
bool near(const QRect &actual, const QRect &expected)
{
    return std::abs(actual.left() - expected.left()) <= 1 && std::abs(actual.top() - expected.top()) <= 1
           && std::abs(actual.right() - expected.right()) <= 1 && std::abs(actual.bottom() - expected.bottom()) <= 1;
}

QString redPhoto(const StationFolder &folder, const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder.file(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

struct PlacementCase
{
    const char *name;
    QSize size;
    const char *format;
    QRect expected; // inside the 307 x 210 photo area
};

} // namespace

TEST(MemberPhoto, ScaledToFillOneSideAndCentredOnTheOther)
{
    StationFolder folder;
    // Each source is twice the box in one dimension and is scaled by 0.5. The wide one becomes 307
    // by 52.5, leaving (210 - 52.5) / 2 = 78.75 rows above it. The tall one becomes 52.5 by 210,
    // leaving (307 - 52.5) / 2 = 127.25 columns to its left.
    const PlacementCase cases[] = {
        // wide: scaled to the width, centred down: 52.5 rows from row 79 (78.75 rounded)
        {"wide.png", {614, 105}, "PNG", QRect(QPoint(0, 79), QPoint(306, 131))},
        // tall: scaled to the height, centred across from column 127
        {"tall.jpg", {105, 420}, "JPEG", QRect(QPoint(127, 0), QPoint(179, 209))},
        // the box's own proportions fill it
        {"same.bmp", {614, 420}, "BMP", QRect(0, 0, 307, 210)},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemberInfoForm form;
        ASSERT_EQ(form.imgFoto()->contentsRect().size(), QSize(307, 210));
        handoff::CarregaFotoStretch(redPhoto(folder, QString::fromLatin1(c.name), c.size, c.format), *form.imgFoto());
        const QImage shown = boxContents(*form.imgFoto());
        const QRect area = redArea(shown);
        EXPECT_TRUE(near(area, c.expected))
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        // Margins exist only on the side the photo does not fill, so background is sampled just
        // inside both of those edges.
        if (c.expected.top() > 0) {
            EXPECT_TRUE(isPhotoBackground(shown.pixel(150, 2)));
            EXPECT_TRUE(isPhotoBackground(shown.pixel(150, 207)));
        }
        if (c.expected.left() > 0) {
            EXPECT_TRUE(isPhotoBackground(shown.pixel(2, 100)));
            EXPECT_TRUE(isPhotoBackground(shown.pixel(304, 100)));
        }
    }
}

TEST(MemberPhoto, MissingFileKeepsThePictureAndUnreadableFileClearsIt)
{
    StationFolder folder;
    folder.writeFile(QStringLiteral("texto.jpg"), "não é uma imagem");
    redPhoto(folder, QStringLiteral("outro.ppm"), {30, 30}, "PPM"); // a picture, but not JPEG, PNG or BMP
    redPhoto(folder, QStringLiteral(".escondida.png"), {30, 30}, "PNG");
    folder.makeDir(QStringLiteral("pasta.png"));

    // A name that does not exist, a hidden file and a folder are expected to leave the placeholder
    // untouched. A text file named .jpg and a real PPM picture are expected to clear the box to
    // the background.
    struct Case
    {
        const char *name;
        bool keepsPlaceholder;
    } cases[] = {
        {"nenhuma.jpg", true}, {".escondida.png", true}, {"pasta.png", true},
        {"texto.jpg", false},  {"outro.ppm", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemberInfoForm form;
        const QImage placeholder = boxContents(*form.imgFoto());
        handoff::CarregaFotoStretch(folder.file(QString::fromLatin1(c.name)), *form.imgFoto());
        const QImage shown = boxContents(*form.imgFoto());
        if (c.keepsPlaceholder) {
            EXPECT_EQ(shown, placeholder);
        } else {
            EXPECT_TRUE(isPhotoBackground(shown.pixel(0, 0)));
            EXPECT_TRUE(isPhotoBackground(shown.pixel(150, 100)));
        }
    }
}

TEST(MemberPhoto, BoxWithoutAreaIsLeftAlone)
{
    QLabel box;
    // A zero-sized label has no area to scale into, so no pixmap should be set on it.
    box.resize(0, 0);
    QImage source(10, 10, QImage::Format_RGB32);
    source.fill(Qt::red);
    handoff::AjustaFotoStretch(box, source);
    EXPECT_TRUE(box.pixmap().isNull());
}
