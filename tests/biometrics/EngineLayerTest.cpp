/*
 * Tests the fingerprint engine layer through an EngineFixture: error texts, start and stop against
 * the database, template extraction, enrolment and verification, loading image files,
 * identification parameters and the drawn picture. Each test builds a fresh fixture, and its
 * Fingerprints object works on that fixture's state, control, screen and database. Extraction,
 * enrolment and verification are only tried after InitializeGrFinger has returned 0. Results are
 * read back from the fixture's recorded events, picture, state fields and database rows.
 */
#include "FingerFixtures.h"

#include "biometrics/engine/BitmapFile.h"
#include "biometrics/engine/MinutiaeTemplate.h"
#include "biometrics/engine/ResultCodes.h"
#include "core/settings/ConfigStore.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using biometrics::Fingerprints;
using namespace biometrics_testing;
namespace Result = biometrics::engine::Result;

// Listed codes get their own sentence with the code appended. The unlisted codes 5, 0 and -300
// fall back to generic texts, and the spacing differs by sign: "Error: 5" but "Error:-300".
TEST(EngineLayer, ResultCodesInWords)
{
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {-999, "Unable to connect to DataBase. (Error:-999)"},
        {-109, "Image is too larger or too short.  (Error:-109)"},
        {-1, "Fail to Initialize GrFingerX. (Error:-1)"},
        {5, "Error: 5"},
        {0, "Error: 0"},
        {-300, "Error:-300"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Fingerprints::TextoErro(c.code), QString::fromUtf8(c.text)) << c.code;

    EngineFixture engine;
    // TextoErroGrFinger returns no text; it sends the text to the event sink, and the fixture
    // collects it in events.
    engine.fingerprints.TextoErroGrFinger(-108);
    EXPECT_EQ(engine.events, QStringList{QStringLiteral("Template Extraction failed. (Error:-108)")});
}

TEST(EngineLayer, ADatabaseThatCannotBeOpenedGivesMinus999AndLeavesTheLibraryAlone)
{
    EngineFixture engine;
    // Removing the file makes the open fail, and the last check proves the failed start did not
    // recreate the file.
    QFile::remove(engine.db.filePath());
    EXPECT_EQ(engine.fingerprints.InitializeGrFinger(), Fingerprints::ErroBancoDeDados);
    EXPECT_FALSE(engine.control.libraryStarted());
    EXPECT_FALSE(engine.fingerprints.BaseDigitais());
    EXPECT_FALSE(QFile::exists(engine.db.filePath())) << "no database is created";

    EngineFixture withoutTable;
    // An open database that lacks the Biometrics table is refused with the same code as a missing
    // file.
    core::runQuery(QStringLiteral("DROP TABLE Biometrics"));
    EXPECT_EQ(withoutTable.fingerprints.InitializeGrFinger(), Fingerprints::ErroBancoDeDados);
    EXPECT_FALSE(withoutTable.control.libraryStarted());
}

TEST(EngineLayer, StartsAndStopsWithItsStore)
{
    EngineFixture engine;
    // Finalizing before any start must be harmless and leave the reader off.
    engine.fingerprints.FinalizeGrFinger(); // never started
    EXPECT_FALSE(engine.state.LeitorLigado);

    // A leftover current template must be cleared by a successful start.
    engine.state.TemplateAtual = "old";
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    EXPECT_TRUE(engine.control.libraryStarted());
    EXPECT_TRUE(engine.fingerprints.BaseDigitais());
    EXPECT_TRUE(engine.state.TemplateAtual.isEmpty());

    // The reader flag and the reader label are set as a running reader would set them, so the stop
    // can be seen to reset both.
    engine.state.LeitorLigado = true;
    engine.screen.setLabel(core::Screen::Label::Leitor, QStringLiteral("[FUTRONIC]"));
    engine.fingerprints.FinalizeGrFinger();
    EXPECT_FALSE(engine.state.LeitorLigado);
    EXPECT_FALSE(engine.control.libraryStarted());
    EXPECT_FALSE(engine.fingerprints.BaseDigitais());
    EXPECT_EQ(engine.screen.label(core::Screen::Label::Leitor), QString());
}

TEST(EngineLayer, ExtractionKeepsExactlyTheTemplatesBytesOrNone)
{
    EngineFixture engine;
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);

    // Noise has no usable ridges, so extraction fails and leaves no template behind.
    engine.state.ImagemAtual = testing_support::noiseImage(300, 300, 1);
    EXPECT_EQ(engine.fingerprints.ExtractTemplate(), Result::ExtractionFailed);
    EXPECT_EQ(engine.state.TamanhoTemplate(), 0);
    EXPECT_FALSE(engine.fingerprints.TemplateIsValid());

    engine.state.ImagemAtual = testing_support::SyntheticFinger(2).impression(1);
    // A synthetic impression gives a quality code from 0 to 2, and the stored bytes must parse
    // with nothing extra or missing.
    const int quality = engine.fingerprints.ExtractTemplate();
    EXPECT_GE(quality, 0);
    EXPECT_LE(quality, 2);
    EXPECT_TRUE(engine.fingerprints.TemplateIsValid());
    EXPECT_TRUE(biometrics::engine::parseTemplate(engine.state.TemplateAtual).value) << "no byte more, no byte less";

    // Context -1 draws the current image, and the picture takes that image's own width and height.
    engine.fingerprints.PrintBiometricDisplay(-1);
    EXPECT_EQ(engine.picture.size(), QSize(engine.state.ImagemAtual.width, engine.state.ImagemAtual.height));
}

TEST(EngineLayer, EnrolledTemplatesGetTheirIndexAndAreVerified)
{
    EngineFixture engine;
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    // With no current template, Enroll returns -1 and verification gives ErroTemplate.
    EXPECT_EQ(engine.fingerprints.Enroll(QStringLiteral("A00001"), 1), -1) << "no current template";
    int score = 0;
    EXPECT_EQ(engine.fingerprints.VerificaDigital(1, score), Fingerprints::ErroTemplate);

    engine.state.TemplateAtual = fingerTemplate(1, 1);
    // A row already holds Index 70000, so the new enrolment gets 70001, one past the highest index
    // present.
    engine.db.insert(QStringLiteral("Biometrics"),
                     {{QStringLiteral("Index"), 70000}, {QStringLiteral("identificador"), QStringLiteral("X")}});
    EXPECT_EQ(engine.fingerprints.Enroll(QStringLiteral("A00001"), 2), 70001);
    EXPECT_EQ(engine.db.count(QStringLiteral("Biometrics"), QStringLiteral("identificador = 'A00001' AND dedo = 2")),
              1);

    // ID 9 has no enroll row yet. After a second impression of finger 1 is stored under 9, it must
    // match the current template, which is impression 1.
    EXPECT_EQ(engine.fingerprints.VerificaDigital(9, score), Fingerprints::ErroIdentificador);
    engine.db.insert(QStringLiteral("enroll"),
                     {{QStringLiteral("ID"), 9}, {QStringLiteral("template"), fingerTemplate(1, 2)}});
    EXPECT_EQ(engine.fingerprints.VerificaDigital(9, score), Result::Matched);
    EXPECT_GE(score, engine.control.threshold());
}

TEST(EngineLayer, AnImageFileIsAcquiredBeforeTheLoadReturns)
{
    EngineFixture engine;
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    const biometrics::engine::FingerImage image = testing_support::SyntheticFinger(4).impression(1);
    engine.folder.writeFile(QStringLiteral("bio_1.bmp"), biometrics::engine::encodeBitmap(image));
    // This file starts with the BM signature but holds only 62 bytes, so it is refused as a file
    // type rather than as a name.
    engine.folder.writeFile(QStringLiteral("bio_2.bmp"), QByteArray("BM") + QByteArray(60, '\0'));
    // The count is read right after each load, which shows that ImageAcquired is emitted before
    // CarregaImagemArquivo returns.
    QSignalSpy acquired(&engine.control, &biometrics::FingerprintControl::ImageAcquired);

    EXPECT_EQ(engine.control.CarregaImagemArquivo(engine.folder.file(QStringLiteral("bio_1.bmp"))), 0);
    ASSERT_EQ(acquired.count(), 1);
    EXPECT_EQ(acquired[0][0].toString(), biometrics::FingerprintControl::FileSensorId);
    const auto delivered = acquired[0][1].value<biometrics::engine::FingerImage>();
    EXPECT_EQ(delivered.pixels, image.pixels);
    EXPECT_EQ(delivered.resolution, 500);

    EXPECT_EQ(engine.control.CarregaImagemArquivo(engine.folder.file(QStringLiteral("missing.bmp"))),
              Result::InvalidFileName);
    EXPECT_EQ(engine.control.CarregaImagemArquivo(engine.folder.file(QStringLiteral("bio_2.bmp"))),
              Result::InvalidFileType);
    // Neither failing load emits anything.
    EXPECT_EQ(acquired.count(), 1);
}

TEST(EngineLayer, IdentificationParametersOutOfBoundAreRefused)
{
    biometrics::FingerprintControl control;
    // Each refused call changes nothing: the threshold stays at 32 even when only the rotation,
    // 181, is out of range.
    EXPECT_EQ(control.ParametrosIdentificacao(-1, 180), Result::OutOfBounds);
    EXPECT_EQ(control.ParametrosIdentificacao(32, 181), Result::OutOfBounds);
    EXPECT_EQ(control.threshold(), 32);
    EXPECT_EQ(control.ParametrosIdentificacao(45, 90), 0);
    EXPECT_EQ(control.threshold(), 45);
    EXPECT_EQ(control.rotationTolerance(), 90);
}

// Context 0 draws the minutiae of the last match in the matched colour, -1 draws them all plain.
TEST(EngineLayer, ThePictureShowsTheLastMatchInItsOwnColours)
{
    EngineFixture engine;
    ASSERT_EQ(engine.fingerprints.InitializeGrFinger(), 0);
    // Six display colours are set; drawing context 0 after a match is expected to give pure green
    // pixels for the matched minutiae.
    engine.control.CoresDisplay({255, 65280, 16711680, 65280, 255, 65280});
    engine.state.ImagemAtual = testing_support::SyntheticFinger(6).impression(1);
    ASSERT_GE(engine.fingerprints.ExtractTemplate(), 0);
    // The template just extracted is enrolled under A00006, so identifying the same current
    // template must find it.
    enrol(engine.db, engine.state.TemplateAtual, QStringLiteral("A00006"));
    // Draws the given context and counts the pixels that are exactly green.
    const auto greenPixels = [&engine](int context) {
        engine.fingerprints.PrintBiometricDisplay(context);
        int green = 0;
        for (int y = 0; y < engine.picture.height(); ++y)
            for (int x = 0; x < engine.picture.width(); ++x)
                green += engine.picture.pixelColor(x, y) == QColor(Qt::green);
        return green;
    };

    int score = 0;
    ASSERT_EQ(engine.identify(&score), QStringLiteral("A00006"));
    EXPECT_GT(greenPixels(0), 0);
    EXPECT_EQ(greenPixels(-1), 0);
}
