/*
 * Asks the operator which person to enrol or delete a face or fingerprint for, and checks the
 * answer against the database. The constructor builds the coloured title band, the info line, the
 * code box, the database combo and the toolbar. run() shows the dialog modally. Enter or the OK
 * button calls ValidaCodigoCadastro, which normalises the code, may switch to the chosen database,
 * looks the person up and fills the target that run() returns. m_habilitado is off while a check
 * runs and stays off once the dialog closes. The event filter on the code box and the combo's
 * inner widgets turns Esc, Enter and lowercase letters into the dialog's own handling.
 */
#include "biometrics/FormCadDIG.h"

#include "biometrics/intelbras/IntelbrasKeys.h"
#include "core/database/Database.h"
#include "core/window/DragLabel.h"
#include "core/log/ErrorLog.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "core/TextHelpers.h"
#include "core/window/WindowScale.h"
#include "widgets/FlatCombo.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QToolBar>

namespace biometrics {

namespace {

const QColor ActiveBand(0x10, 0xB6, 0xED);
const QColor InactiveBand(0x80, 0x80, 0x80);
const QColor Background(0xEE, 0xEE, 0xEE);
const QColor DarkGrey(0x40, 0x40, 0x40);
const QColor ErrorRed(0xFF, 0x00, 0x00);
const QColor LightYellow(0xFF, 0xFF, 0xC0);
// The number part has at most five digits; shorter ones are padded with zeros to five, so "A42"
// becomes "A00042".
constexpr int LongestCode = 5;
// The codes Form_KeyPress takes; keyCode returns 0 for any other key, which callers treat as not
// theirs.
constexpr int EscKey = 27;
constexpr int EnterKey = 13;

// Where each kind of person is registered.
struct Kind
{
    QChar letter;
    QString table;
    QString key;
    QString error;
};

// One entry per kind letter, giving the table and key column used in the lookup SQL; the U entry's
// names are quoted identifiers because they contain non-ASCII letters.
const Kind Kinds[] = {
    {u'D', QStringLiteral("dependentes"), QStringLiteral("chave"), QStringLiteral("Erro: dependente de código ")},
    {u'T', QStringLiteral("Terceirizados"), QStringLiteral("chave"), QStringLiteral("Erro: terceirizado de código ")},
    {u'A', QStringLiteral("alunos"), QStringLiteral("Codigo"), QStringLiteral("Erro: aluno de código ")},
    {u'P', QStringLiteral("personal"), QStringLiteral("codigo"), QStringLiteral("Erro: personal de código ")},
    {u'U', QStringLiteral("\"Usuário\""), QStringLiteral("\"código\""), QStringLiteral("Erro: usuário de código ")},
};

// A linear search over Kinds; an empty or unknown letter gives nullptr.
const Kind *kindOf(const QString &letter)
{
    for (const Kind &kind : Kinds) {
        if (letter == kind.letter)
            return &kind;
    }
    return nullptr;
}

QFont dejaVu(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void colour(QWidget *widget, QPalette::ColorRole role, const QColor &value)
{
    QPalette palette = widget->palette();
    palette.setColor(role, value);
    widget->setPalette(palette);
}

// Both Return and the keypad Enter map to EnterKey.
int keyCode(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape)
        return EscKey;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return EnterKey;
    return 0;
}

} // namespace

// setFixedSize comes before the build methods because they lay out the children from width().
FormCadDIG::FormCadDIG(core::Screen &screen, core::SharedDatabase &database, QWidget *parent)
    : QDialog(parent)
    , m_screen(screen)
    , m_database(database)
{
    setObjectName(QStringLiteral("FormCadDIG"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(dejaVu(8.25));
    setFixedSize(480, 330);
    setAutoFillBackground(true);
    colour(this, QPalette::Window, Background);
    buildBand();
    buildFrame();
    buildToolbar();
    core::scaleWindow(*this, core::stationScale(parent));
}

void FormCadDIG::buildBand()
{
    m_band = new QFrame(this);
    m_band->setObjectName(QStringLiteral("Picture1(0)"));
    m_band->setGeometry(0, 0, width(), 52);
    m_band->setAutoFillBackground(true);
    paintBand(ActiveBand);
    m_lblME = new QLabel(QStringLiteral("Cadastrar face ou digital"), m_band);
    m_lblME->setObjectName(QStringLiteral("LblME"));
    m_lblME->setFont(dejaVu(14.25));
    m_lblME->setGeometry(16, 2, width() - 32, 28);
    m_lblInfoExtra = new QLabel(QStringLiteral("Informe o tipo e informe o código para cadastrar."), m_band);
    m_lblInfoExtra->setObjectName(QStringLiteral("LblInfoExtra"));
    m_lblInfoExtra->setGeometry(16, 30, width() - 32, 18);
    for (QLabel *white : {m_lblME, m_lblInfoExtra})
        colour(white, QPalette::WindowText, Qt::white);
    // Spans the whole band and, created after the two labels, is stacked above them.
    auto *move = new core::DragLabel(m_band);
    move->setObjectName(QStringLiteral("LblMove"));
    move->setGeometry(m_band->rect());

    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("LblInfo"));
    m_lblInfo->setFont(dejaVu(6.75));
    m_lblInfo->setGeometry(16, 56, width() - 32, 16);
    // The hint is shown again each time a key is pressed in the code box, which clears any earlier
    // error.
    showInfo(Hint, DarkGrey);
}

void FormCadDIG::buildFrame()
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(8, 76, width() - 16, 200);
    auto *caption = new QLabel(QStringLiteral(" Chave de cadastramento "), frame);
    caption->move(8, 2);

    // A maximum length of 6 is the letter plus LongestCode digits.
    m_txtValor = new QLineEdit(QStringLiteral("A00000"), frame);
    m_txtValor->setObjectName(QStringLiteral("TxtValor"));
    m_txtValor->setFont(dejaVu(48, true));
    m_txtValor->setAlignment(Qt::AlignCenter);
    m_txtValor->setMaxLength(6);
    m_txtValor->setGeometry(16, 20, frame->width() - 32, 90);
    colour(m_txtValor, QPalette::Text, DarkGrey);
    colour(m_txtValor, QPalette::Base, LightYellow);
    m_txtValor->installEventFilter(this);

    m_comboBaseDados = new widgets::ComboFlat14(frame);
    m_comboBaseDados->setObjectName(QStringLiteral("ComboBaseDados"));
    m_comboBaseDados->move(16, 116);
    // Disabled until the caller enables it; ValidaCodigoCadastro treats an enabled combo as
    // meaning a database must be chosen.
    m_comboBaseDados->setEnabled(false);
    // Only the inner widgets that exist at this point get the filter; keys typed there go through
    // eventFilter as well.
    for (QWidget *inner : m_comboBaseDados->findChildren<QWidget *>())
        inner->installEventFilter(this);

    auto *help =
        new QLabel(QStringLiteral("Formato XNNNNN, sendo X a sigla do tipo de pessoa e NNNNN é o código da pessoa, "
                                  "com 5 dígitos. Os tipos de pessoas são: A para aluno, P para personal, "
                                  "U para usuário, T para terceirizado e D para dependente."),
                   frame);
    help->setObjectName(QStringLiteral("Label1(0)"));
    help->setWordWrap(true);
    help->setGeometry(16, 150, frame->width() - 32, 46);
}

void FormCadDIG::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ToolbarVs1"));
    m_toolbar->setGeometry(8, 284, width() - 16, 38);
    QAction *ok = m_toolbar->addAction(QStringLiteral("OK - Confirmar"));
    ok->setToolTip(QStringLiteral("Efetuar cadastramento de impressão digital ou facial"));
    QAction *quit = m_toolbar->addAction(QStringLiteral("Sair - cancelar"));
    // Clicks are ignored while a check runs or after the dialog has closed.
    connect(ok, &QAction::triggered, this, [this] {
        if (m_habilitado)
            ToolbarVs1_ButtonClick(1);
    });
    connect(quit, &QAction::triggered, this, [this] {
        if (m_habilitado)
            ToolbarVs1_ButtonClick(2);
    });
}

void FormCadDIG::setDeletion()
{
    m_lblME->setText(DeletionTitle);
    m_lblInfoExtra->setText(QStringLiteral("Informe o tipo e informe o código para excluir."));
}

EnrolmentTarget FormCadDIG::run()
{
    // Reset so that a cancelled dialog returns an empty target; only a successful check fills
    // m_result.
    m_result = {};
    core::execModal(*this);
    return m_result;
}

bool FormCadDIG::ValidaCodigoCadastro()
{
    const bool faceMode = core::key::EnrolmentMode.value() == QLatin1String("FACE");
    const QString text = m_txtValor->text();
    const Kind *kind = kindOf(text.left(1).toUpper());
    if (!kind)
        return fail(QStringLiteral("Erro: tipo incorreto, informe A, P, U, T ou D."));
    const QString rest = text.mid(1);
    // toInt gives 0 for text it cannot read, so "00000" and an empty rest both fail the check
    // below. isDigitsOnly rejects signs and spaces. For example, "p7" gives kind P and number 7.
    const int number = rest.toInt();
    if (!core::isDigitsOnly(rest) || rest.size() > LongestCode || number < 1)
        return fail(QStringLiteral("Erro: código incorreto."));
    const bool choosing = m_comboBaseDados->isEnabled();
    // Index 0 is not a system. Index 1 switches with true, the same value the guard uses to go
    // back, so index 1 is the main database.
    if (choosing && m_comboBaseDados->ListIndex() == 0)
        return fail(QStringLiteral("Erro: escolha um sistema para o cadastramento."));

    // Kind P with number 7 gives "P00007"; the code is written back so the operator sees the
    // normalised form even if the lookup then fails.
    const QString code = kind->letter + QStringLiteral("%1").arg(number, LongestCode, 10, QLatin1Char('0'));
    m_txtValor->setText(code);
    if (choosing)
        m_database.TrocaBancoDeDados(m_comboBaseDados->ListIndex() == 1, m_screen);
    // The main database is the open one again after every check.
    const auto mainDatabase = qScopeGuard([&] {
        // Runs when the function leaves by any path, including the fail returns and the catch,
        // because that is when the guard is destroyed.
        if (choosing)
            m_database.TrocaBancoDeDados(true, m_screen);
    });

    QString nome;
    try {
        // The table and column come only from Kinds, and the number is bound as a parameter; LIMIT
        // 1 takes the first match.
        QSqlQuery row = core::runQuery(
            QStringLiteral("SELECT nome FROM %1 WHERE %2 = ? LIMIT 1").arg(kind->table, kind->key), {number});
        if (row.next()) {
            // In face mode, the person's controle column receives the normalised code before the
            // name is read.
            if (faceMode)
                core::runQuery(QStringLiteral("UPDATE %1 SET controle = ? WHERE %2 = ?").arg(kind->table, kind->key),
                               {code, number});
            const QString name = row.value(0).toString();
            // Without an Intelbras address, only the first name is kept; the name is uppercased
            // and trimmed either way.
            nome = core::upper(biometrics::key::IntelbrasAddress.value().isEmpty() ? core::PrimeiroNome(name) : name)
                       .trimmed();
        } else if (kind->letter == u'A' && m_lblME->text() == DeletionTitle) {
            // A student missing from the table can still be deleted when the window carries the
            // deletion title; her code is used as the name.
            nome = code;
        } else {
            // For example, "Erro: personal de código 7 não encontrado."
            return fail(kind->error + QString::number(number) + QStringLiteral(" não encontrado."));
        }
    } catch (const core::DatabaseError &error) {
        // Database errors are logged and shown, and m_result is left as it was.
        core::logError(QStringLiteral("ValidaCodigoCadastro"), error.description(), error.number());
        return fail(QStringLiteral("Erro: ") + error.description());
    }
    m_result.NOME_CADASTRAR = nome;
    // With a database chosen, the ID carries its index: index 2 and code A00042 give "X2A00042".
    m_result.ID_CADASTRAR = choosing ? QStringLiteral("X%1%2").arg(m_comboBaseDados->ListIndex()).arg(code) : code;
    return true;
}

bool FormCadDIG::fail(const QString &error)
{
    showInfo(error, ErrorRed);
    // Selecting the whole text lets the next typing replace the wrong code.
    m_txtValor->selectAll();
    return false;
}

void FormCadDIG::showInfo(const QString &text, const QColor &textColour)
{
    m_lblInfo->setText(text);
    colour(m_lblInfo, QPalette::WindowText, textColour);
}

void FormCadDIG::ToolbarVs1_ButtonClick(int button)
{
    // Turned back on only when the check failed; after accept or reject it stays off.
    m_habilitado = false;
    if (button == 1 && ValidaCodigoCadastro()) {
        accept();
        return;
    }
    if (button == 2) {
        reject();
        return;
    }
    m_habilitado = true;
}

bool FormCadDIG::Form_KeyPress(int key)
{
    // Returns false while a check runs, but eventFilter still swallows Esc and Enter.
    if (!m_habilitado)
        return false;
    if (key == EscKey) {
        reject();
        return true;
    }
    if (key != EnterKey)
        return false;
    m_habilitado = false;
    if (ValidaCodigoCadastro())
        accept();
    else
        m_habilitado = true;
    return true;
}

// The window's own look at every key comes first; then the code box's.
bool FormCadDIG::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the line edit handle the focus event as usual.
    if (event->type() == QEvent::FocusIn && watched == m_txtValor) {
        m_txtValor->selectAll();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (watched == m_txtValor)
        showInfo(Hint, DarkGrey);
    // Esc and Enter never reach the controls, whether the window took them or not.
    if (const int code = keyCode(key)) {
        Form_KeyPress(code);
        return true;
    }
    // A single lowercase a to z typed in the box is inserted uppercased, so "d" becomes "D".
    // Returning true stops the line edit from also inserting the lowercase letter.
    if (watched == m_txtValor && key.text().size() == 1 && key.text().at(0) >= u'a' && key.text().at(0) <= u'z') {
        m_txtValor->insert(key.text().toUpper());
        return true;
    }
    return false;
}

// Esc and Enter that reach the dialog itself, when focus is not on a filtered control, get the
// same handling.
void FormCadDIG::keyPressEvent(QKeyEvent *event)
{
    if (const int code = keyCode(*event))
        Form_KeyPress(code);
    else
        QDialog::keyPressEvent(event);
}

void FormCadDIG::changeEvent(QEvent *event)
{
    // The band is grey while another window is active.
    if (event->type() == QEvent::ActivationChange)
        paintBand(isActiveWindow() ? ActiveBand : InactiveBand);
    QDialog::changeEvent(event);
}

// Centred on the main window.
void FormCadDIG::showEvent(QShowEvent *event)
{
    // Centred on the parent's geometry each time the dialog is shown.
    if (QWidget *main = parentWidget())
        move(main->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void FormCadDIG::paintBand(const QColor &bandColour)
{
    colour(m_band, QPalette::Window, bandColour);
}

} // namespace biometrics
