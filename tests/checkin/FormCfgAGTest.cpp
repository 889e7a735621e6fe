#include "checkin/CheckinSQL.h"
#include "checkin/FormCfgAG.h"
#include "core/settings/CheckinTolerance.h"
#include "core/settings/ConfigStore.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/StationState.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "widgets/FlatCombo.h"
#include "widgets/eCheckFX.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

using checkin::FormCfgAG;

namespace {

const QString Before = QStringLiteral("Tolerancia checkin e agendamento 0");
const QString After = QStringLiteral("Tolerancia checkin e agendamento 1");

class FormCfgAGTest : public ::testing::Test
{
protected:
    ~FormCfgAGTest() override { core::setModalAnswerer({}); }

    static QString key(const QString &name) { return core::LeIni(core::GeneralSection, name); }
    // The raw line of a key in "acesso.ini" (kept in UTF-8), to tell an empty value from a missing key.
    QString line(const QString &name) const
    {
        for (const QString &text :
             QString::fromUtf8(folder.readFile(QStringLiteral("acesso.ini"))).split(QLatin1Char('\n'))) {
            if (text.startsWith(name + QLatin1Char('=')))
                return text.trimmed();
        }
        return QStringLiteral("<missing>");
    }
    // Opens the dialog as the check-in label does, letting `inside` work on it while it is shown.
    void open(const std::function<void(FormCfgAG &)> &inside)
    {
        bool opened = false;
        core::setModalAnswerer([&](QDialog &dialog) {
            auto *form = qobject_cast<FormCfgAG *>(&dialog);
            EXPECT_NE(form, nullptr);
            if (form) {
                opened = true;
                inside(*form);
            }
            return int(QDialog::Rejected);
        });
        store.FormCfgAG_Show();
        EXPECT_TRUE(opened);
        core::MostraToleranciaCheckin(lblCheckin);
    }

    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    core::StationState state;
    checkin::CheckinSQL store{screen, nullptr, state};
    QLabel lblCheckin;
};

TEST_F(FormCfgAGTest, EmptySettingsOpenOnTheDefaultsAndWriteThemBack)
{
    folder.writeIni({QStringLiteral("; configuração vazia (UTF-8)"), QStringLiteral("[Geral]")});
    core::MostraToleranciaCheckin(lblCheckin);
    EXPECT_EQ(lblCheckin.text(), QStringLiteral("15-15 ALL"));
    open([](FormCfgAG &form) {
        EXPECT_EQ(form.comboT(0).ListCount(), 91);
        EXPECT_EQ(form.comboT(0).List(90), QStringLiteral("90"));
        EXPECT_EQ(form.comboT(0).ListIndex(), 15);
        EXPECT_EQ(form.comboT(1).ListIndex(), 15);
        EXPECT_FALSE(form.chkSoAg().Checked());
        EXPECT_FALSE(form.chkLivre().Checked());
        EXPECT_FALSE(form.chkLivre().Enabled());
    });
    EXPECT_EQ(line(core::key::OnlyBookedReleases.name()), core::key::OnlyBookedReleases.name() + QLatin1Char('='));
    EXPECT_EQ(line(core::key::FreeAfterCheckin.name()), core::key::FreeAfterCheckin.name() + QLatin1Char('='));
    EXPECT_EQ(key(Before), QStringLiteral("15"));
    EXPECT_EQ(key(After), QStringLiteral("15"));
}

TEST_F(FormCfgAGTest, LoadingSelectsWhatTheListsAllowAndWritesItBack)
{
    struct Case
    {
        QString stored;
        int index;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("120"), 90, QStringLiteral("90")},  {QStringLiteral("12.6"), 13, QStringLiteral("13")},
        {QStringLiteral("-5"), 0, QStringLiteral("0")},     {QStringLiteral("dez"), 15, QStringLiteral("15")},
        {QStringLiteral(" 30 "), 30, QStringLiteral("30")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        folder.writeIni(
            {QStringLiteral("[Geral]"), Before + QLatin1Char('=') + c.stored, After + QStringLiteral("=5")});
        open([&c](FormCfgAG &form) {
            EXPECT_EQ(form.comboT(0).ListIndex(), c.index);
            EXPECT_EQ(form.comboT(1).ListIndex(), 5);
        });
        EXPECT_EQ(key(Before), c.written);
    }
    folder.writeIni({QStringLiteral("[Geral]"), Before + QStringLiteral("=120")});
    core::MostraToleranciaCheckin(lblCheckin);
    EXPECT_EQ(lblCheckin.text(), QStringLiteral("120-15 ALL"));
}

TEST_F(FormCfgAGTest, SwitchesAreWrittenAsTheyAreClicked)
{
    folder.writeIni({QStringLiteral("[Geral]"), core::key::OnlyBookedReleases.name() + QStringLiteral("=sim"),
                     core::key::FreeAfterCheckin.name() + QStringLiteral("=SIM")});
    open([this](FormCfgAG &form) {
        EXPECT_TRUE(form.chkSoAg().Checked());
        EXPECT_TRUE(form.chkLivre().Checked());
        EXPECT_TRUE(form.chkLivre().Enabled());
        EXPECT_EQ(line(core::key::OnlyBookedReleases.name()),
                  core::key::OnlyBookedReleases.name() + QStringLiteral("=SIM"));

        // Unticking the mode disables the free passage and leaves its key as it was.
        form.chkSoAg().setChecked(false);
        EXPECT_FALSE(form.chkLivre().Enabled());
        EXPECT_EQ(line(core::key::OnlyBookedReleases.name()), core::key::OnlyBookedReleases.name() + QLatin1Char('='));
        EXPECT_EQ(key(core::key::FreeAfterCheckin.name()), QStringLiteral("SIM"));

        form.chkSoAg().setChecked(true);
        form.chkLivre().setChecked(false);
        EXPECT_EQ(line(core::key::FreeAfterCheckin.name()), core::key::FreeAfterCheckin.name() + QLatin1Char('='));
        form.comboT(1).setListIndex(45);
        EXPECT_EQ(key(After), QStringLiteral("45"));
    });
    EXPECT_EQ(lblCheckin.text(), QStringLiteral("15-45 SAG"));
}

TEST_F(FormCfgAGTest, EscAndTheCloseButtonCloseWithoutWriting)
{
    folder.writeIni({QStringLiteral("[Geral]"), Before + QStringLiteral("=10"), After + QStringLiteral("=20"),
                     core::key::OnlyBookedReleases.name() + QStringLiteral("=SIM"),
                     core::key::FreeAfterCheckin.name() + QStringLiteral("=")});
    for (const bool esc : {true, false}) {
        FormCfgAG form(nullptr);
        form.show();
        const QByteArray loaded = folder.readFile(QStringLiteral("acesso.ini"));
        if (esc) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            auto *fecha = form.findChild<QToolBar *>(QStringLiteral("Fecha"));
            ASSERT_NE(fecha, nullptr);
            ASSERT_EQ(fecha->actions().size(), 1);
            fecha->actions().constFirst()->trigger();
        }
        EXPECT_FALSE(form.isVisible()) << esc;
        EXPECT_EQ(folder.readFile(QStringLiteral("acesso.ini")), loaded);
    }
}

} // namespace
