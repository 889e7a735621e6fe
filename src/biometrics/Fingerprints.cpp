/*
 * Ties the station's template store and its in-memory template buffer to the engine control and
 * the shared EngineState. It opens the store and starts the engine, extracts and enrols the
 * current template, and turns result codes into text. A single-shot timer starts a buffer load. A
 * TemplateReader thread reads template rows a page at a time, prepares them and posts each page
 * back as a LoadStep. takeLoadStep queues those steps so that pages are appended in order and the
 * end comes last. A shared generation counter lets clearBuffer or a newer load make an older
 * load's pages and end be ignored. A failed load is retried by a second timer, resuming after the
 * highest Index already loaded.
 */
#include "biometrics/Fingerprints.h"

#include "biometrics/DBClass.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/TemplateReader.h"
#include "biometrics/engine/ResultCodes.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <utility>
#include <map>
#include <optional>
#include <vector>

namespace biometrics {

namespace {


// A function-local static, built on the first call and reused by every later TextoErro.
const std::map<int, QString> &errorTexts()
{
    static const std::map<int, QString> texts = {
        {-999, QStringLiteral("Unable to connect to DataBase. (Error:")},
        {-998, QStringLiteral("Invalid ID. (Error:")},
        {-997, QStringLiteral("Invalid Template. (Error:")},
        {-209, QStringLiteral("The sensor raise an error. (Error:")},
        {-208, QStringLiteral("The file type is invalid. (Error:")},
        {-207, QStringLiteral("The filename is invalid. (Error:")},
        {-206, QStringLiteral("The File have a unknown extension. (Error:")},
        {-205, QStringLiteral("The sensor is not capturing. (Error:")},
        {-204, QStringLiteral("The idSensor is invalid. (Error:")},
        {-203, QStringLiteral("Error while stop capturing from sensor. (Error:")},
        {-202, QStringLiteral("Error while capturing from sensor. (Error:")},
        {-201, QStringLiteral("Error while connection to sensor. (Error:")},
        {-112, QStringLiteral("The Context does not exist. (Error:")},
        {-111, QStringLiteral("The Context could not be created. (Error:")},
        {-110, QStringLiteral("Image have too low or too high resolution. (Error:")},
        {-109, QStringLiteral("Image is too larger or too short.  (Error:")},
        {-108, QStringLiteral("Template Extraction failed. (Error:")},
        {-107, QStringLiteral("This function cannot be called at this time. (Error:")},
        {-8, QStringLiteral("One or more parameters are out of bound. (Error:")},
        {-7, QStringLiteral("Fail to create a context. Cannot allocate memory. (Error:")},
        {-6, QStringLiteral("Fail to create a GDI object. (Error:")},
        {-5, QStringLiteral("The parameter have a null value. (Error:")},
        {-2, QStringLiteral("The GrFingerX Library is not initialized. (Error:")},
        {-1, QStringLiteral("Fail to Initialize GrFingerX. (Error:")},
    };
    return texts;
}

QString failureText(const std::exception &error)
{
    // The exception text is decoded as locally encoded 8-bit text.
    return QString::fromLocal8Bit(error.what());
}

} // namespace

Fingerprints::Fingerprints(Parts parts)
    : m_parts(std::move(parts))
    , m_loader(std::make_unique<TemplateReader>(QStringLiteral("biometrics-carga")))
{
    m_timerBufDig.setObjectName(QStringLiteral("TimerBufDig"));
    m_timerBufDig.setInterval(TimerBufDigMs);
    // Fires once per startBufferLoad; a repeated start before it fires only restarts the
    // countdown.
    m_timerBufDig.setSingleShot(true);
    QObject::connect(&m_timerBufDig, &QTimer::timeout, [this] { TimerBufDig_Timer(); });
    m_timerRetryLoad.setObjectName(QStringLiteral("TimerBufDigNovaTentativa"));
    m_timerRetryLoad.setInterval(LoadRetryMs);
    m_timerRetryLoad.setSingleShot(true);
    // The retry calls startLoad, not loadBuffer, so the first try's remembered message stays the
    // load's own and the load resumes after m_maiorIndex.
    QObject::connect(&m_timerRetryLoad, &QTimer::timeout, [this] { startLoad(); });
}

Fingerprints::~Fingerprints() = default;

int Fingerprints::InitializeGrFinger()
{
    try {
        // A fresh store is kept only if it opens; a failed open leaves none, so Enroll then
        // returns -1 and VerificaDigital reports an unknown identifier.
        auto store = std::make_shared<DBClass>(m_parts.staffOnly);
        if (!store->OpenDB(m_parts.dataFolder())) {
            m_baseDigitais.reset();
            core::logError(QStringLiteral("InitializeGrFinger"), store->failure(), ErroBancoDeDados);
            return ErroBancoDeDados;
        }
        m_baseDigitais = store;
        // The current template and image are cleared before the engine starts, so TemplateIsValid
        // stays false until a new extraction.
        m_parts.state.TemplateAtual.clear();
        m_parts.state.ImagemAtual = {};
        const int started = m_parts.control.IniciaBiblioteca();
        // A negative start code is returned without starting capture.
        if (started < 0)
            return started;
        return m_parts.control.IniciaCaptura();
    } catch (const std::exception &error) {
        core::logError(QStringLiteral("InitializeGrFinger"), failureText(error));
        return engine::Result::Ok;
    }
}

void Fingerprints::FinalizeGrFinger()
{
    // Each teardown step runs inside its own trapErrors, so one that throws does not stop the
    // later ones; the store is released last in any case.
    m_parts.state.LeitorLigado = false;
    core::trapErrors("FinalizeGrFinger", "LblLeitor",
                     [this] { m_parts.screen.setLabel(core::Screen::Label::Leitor, {}); });
    core::trapErrors("FinalizeGrFinger", "EncerraCaptura", [this] { m_parts.control.EncerraCaptura(); });
    core::trapErrors("FinalizeGrFinger", "EncerraBiblioteca", [this] { m_parts.control.EncerraBiblioteca(); });
    core::trapErrors("FinalizeGrFinger", "closeDB", [this] {
        if (m_baseDigitais)
            m_baseDigitais->closeDB();
    });
    m_baseDigitais.reset();
}

int Fingerprints::ExtractTemplate()
{
    try {
        QByteArray templateBytes;
        const int result = m_parts.control.ExtraiModelo(m_parts.state.ImagemAtual, templateBytes);
        // A negative result leaves TemplateAtual empty; a non-negative one (the quality) keeps the
        // extracted bytes.
        m_parts.state.TemplateAtual = result < 0 ? QByteArray() : templateBytes;
        return result;
    } catch (const std::exception &error) {
        core::logError(QStringLiteral("ExtractTemplate"), failureText(error));
        return engine::Result::Ok;
    }
}

bool Fingerprints::TemplateIsValid() const
{
    // Validity here means only a non-zero template length; the bytes are not parsed.
    return m_parts.state.TamanhoTemplate() > 0;
}

void Fingerprints::PrintBiometricDisplay(int context)
{
    try {
        QImage picture;
        // The result code is not checked: when nothing is drawn, picture stays null and nothing is
        // shown.
        m_parts.control.DisplayBiometrico(m_parts.state.TemplateAtual, m_parts.state.ImagemAtual, context, picture);
        if (!picture.isNull() && m_parts.showPicture)
            m_parts.showPicture(picture);
    } catch (const std::exception &error) {
        core::logError(QStringLiteral("PrintBiometricDisplay"), failureText(error));
    }
}

QString Fingerprints::TextoErro(int code)
{
    const auto known = errorTexts().find(code);
    // For example, -8 gives "One or more parameters are out of bound. (Error:-8)"; an unlisted -3
    // gives "Error:-3", and a non-negative 5 gives "Error: 5".
    if (known != errorTexts().end())
        return known->second + QString::number(code) + QLatin1Char(')');
    return QStringLiteral("Error:") + (code < 0 ? QString() : QStringLiteral(" ")) + QString::number(code);
}

void Fingerprints::TextoErroGrFinger(int code)
{
    RegistraEventoLeitor(TextoErro(code));
}

void Fingerprints::RegistraEventoLeitor(const QString &text)
{
    // With no sink set, the text goes to the Qt info log instead.
    if (m_eventSink)
        m_eventSink(text);
    else
        qInfo().noquote() << "Leitor biométrico:" << text;
}

qint32 Fingerprints::Enroll(const QString &identificador, int IndiceDedo)
{
    try {
        // Without a valid template or an open store nothing is written and -1 is returned.
        if (!TemplateIsValid() || !m_baseDigitais)
            return -1;
        return m_baseDigitais->AddTemplate(m_parts.state.TemplateAtual, identificador, IndiceDedo);
    } catch (const std::exception &error) {
        core::logError(QStringLiteral("Enroll"), failureText(error));
        return 0;
    }
}

// Throws when the store fails: nothing in the station calls it.
int Fingerprints::VerificaDigital(int ID, int &score)
{
    if (!TemplateIsValid())
        return ErroTemplate;
    // A missing store is reported the same way as an ID with no stored template.
    const std::optional<QByteArray> stored = m_baseDigitais ? m_baseDigitais->getTemplate(ID) : std::nullopt;
    if (!stored)
        return ErroIdentificador;
    return m_parts.control.ComparaModelos(m_parts.state.TemplateAtual, *stored, score);
}

void Fingerprints::settleBufferEntry(int index, const BufferEntry &was, BufferEntry now)
{
    // The buffer may have been cleared or reloaded since the search took its snapshot, so an index
    // past its end is ignored.
    if (index >= m_buffer.size())
        return;
    const BufferEntry &current = m_buffer.at(index);
    // Replaced only when the slot still holds the entry the search saw (same prepared object,
    // Index and digest); otherwise a reload or an earlier settle has already changed it.
    if (current.prepared == was.prepared && current.Index == was.Index && current.digest == was.digest)
        m_buffer.replace(index, std::move(now));
}

void Fingerprints::clearBuffer()
{
    // Stops any pending retry and moves the generation on, so an in-flight load's pages and end
    // are dropped; with m_maiorIndex at 0 and an empty buffer, the next load reads every row.
    m_timerRetryLoad.stop();
    m_buffer.clear();
    m_maiorIndex = 0;
    *m_loadGeneration += 1;
    m_loading = false;
}

void Fingerprints::startBufferLoad()
{
    // The load runs from the timer, after TimerBufDigMs, not from this call.
    m_timerBufDig.start();
}

void Fingerprints::TimerBufDig_Timer()
{
    m_timerBufDig.stop();
    // With the buffer setting off nothing loads and reload is not enabled.
    if (!core::key::TemplateBuffer.on())
        return;
    m_parts.screen.MostraMensagem(QStringLiteral("Carregando digitais na memória, aguarde..."), {}, true, true);
    // Lets the message paint before the load starts.
    QCoreApplication::processEvents();
    // Consumed by loadEnded, so enableReload runs once when this load ends.
    m_enableReloadWhenLoaded = true;
    loadBuffer();
}

// Rows in Index order, a page at a time, read and prepared by the reader's thread and appended
// here, so that a load cut short leaves exactly the rows above MaiorIndexBufferDigitais to the
// table search, and a load resumes there. A load that fails says so and is tried again after
// LoadRetryMs. A load started while this one runs replaces it: this one then stops.
void Fingerprints::loadBuffer()
{
    // Remembers the message shown now as the load's own, so showLoadMessage may replace it.
    m_loadShown = m_parts.screen.mensagem();
    startLoad();
}

void Fingerprints::startLoad()
{
    m_timerRetryLoad.stop();
    // Each start takes a new generation; a reader task of an earlier start sees it no longer
    // current and stops at its next page.
    const int generation = ++*m_loadGeneration;
    m_loading = true;
    m_loadRefused = 0;
    m_loadFirstRefusal.clear();
    // A non-empty buffer resumes with the rows after m_maiorIndex; an empty one reads all rows.
    // The false flag asks for all people, not staff only.
    const TemplatePages::Filter rest{m_buffer.size() > 0 ? std::optional(m_maiorIndex) : std::nullopt, false};
    // Shared with the reader thread, which compares it against its own generation to tell whether
    // it was replaced.
    const std::shared_ptr<const std::atomic<int>> current = m_loadGeneration;
    const bool posted = m_loader->post(
        m_parts.dataFolder(),
        [this, rest, generation, current](TemplateConnection &connection, const TemplateReader::Reply &reply,
                                          const Stopped &stopped) {
            const auto ended = [&] { return stopped() || *current != generation; };
            TemplatePages::read(connection.open(), rest, [&](std::vector<TemplateRow> &&rows) {
                if (ended())
                    return false;
                auto page = std::make_shared<PreparedPage>(preparePage(std::move(rows), stopped));
                // A page prepared while the reader was stopping is discarded rather than posted.
                if (stopped())
                    return false;
                // Each page goes back through reply to be appended on this thread, in the order it
                // was read.
                reply([this, generation, page] { takeLoadStep({generation, page, {}}); });
                return true;
            });
            // The end step is posted after the last page; a failure reason instead arrives through
            // the second callback.
            if (!stopped())
                reply([this, generation] { takeLoadStep({generation, nullptr, {}}); });
        },
        [this, generation](const QString &reason) {
            takeLoadStep({generation, nullptr, reason});
        });
    // When the post is refused, the load ends at once as a failure, which schedules a retry.
    if (!posted)
        loadEnded(generation, QStringLiteral("leitura das digitais encerrada"));
}

// The messages of a step yield, and the next steps may arrive meanwhile: they wait for it, so
// that pages are appended in the order read and the end comes after the last of them.
void Fingerprints::takeLoadStep(LoadStep step)
{
    m_loadSteps.push_back(std::move(step));
    // A message shown while appending yields to the event loop, which can deliver the next step;
    // that step is queued here and the outer loop takes it.
    if (m_takingLoadSteps)
        return;
    m_takingLoadSteps = true;
    // The guard clears the flag even if a step throws, so later steps are not stuck behind a loop
    // that is gone.
    const auto done = qScopeGuard([this] { m_takingLoadSteps = false; });
    while (!m_loadSteps.empty()) {
        const LoadStep next = std::move(m_loadSteps.front());
        m_loadSteps.pop_front();
        if (next.page)
            appendPage(next.generation, *next.page);
        else
            loadEnded(next.generation, next.failure);
    }
}

void Fingerprints::appendPage(int generation, PreparedPage &page)
{
    // Checking the generation per row stops a page halfway if a clear or a new load happens while
    // a progress message yields.
    for (size_t i = 0; i < page.rows.size() && generation == *m_loadGeneration; ++i) {
        TemplateRow &row = page.rows[i];
        m_buffer.append({std::move(page.prepared[i]), row.identificador, row.Index, templateDigest(row.templateBytes)});
        // Rows arrive in Index order, so m_maiorIndex is the last appended Index, where a resumed
        // load and the table search begin.
        m_maiorIndex = std::max(m_maiorIndex, row.Index);
        const int top = TopoBufferDigitais();
        // A progress message appears each time TopoBufferDigitais() reaches a positive multiple of
        // ProgressEvery.
        if (top > 0 && top % ProgressEvery == 0)
            showLoadMessage(QStringLiteral("Carregando digitais na memória %1, aguarde...").arg(top));
    }
    // Only the first refusal's text is kept for the log; later pages add only to the count.
    if (page.refused > 0 && m_loadRefused == 0)
        m_loadFirstRefusal = page.firstRefusal;
    m_loadRefused += page.refused;
}

void Fingerprints::loadEnded(int generation, const std::optional<QString> &failure)
{
    // The end of a replaced or cleared load is ignored, leaving m_loading to the current one.
    if (generation != *m_loadGeneration)
        return;
    m_loading = false;
    if (m_loadRefused > 0)
        core::logError(QStringLiteral("TimerBufDig_Timer"),
                       QStringLiteral("%1 digitais recusadas na carga (%2)").arg(m_loadRefused).arg(m_loadFirstRefusal));
    if (failure) {
        // The delay is shown in whole seconds: a LoadRetryMs of 30000 reads as 30.
        const QString interrupted = QStringLiteral("carga interrompida com %1 digitais, nova tentativa em %2 s")
                                        .arg(m_buffer.size())
                                        .arg(LoadRetryMs / 1000);
        core::logError(QStringLiteral("TimerBufDig_Timer"), interrupted + QStringLiteral(": ") + *failure);
        showLoadMessage(QStringLiteral("Carga de digitais interrompida com %1 digitais na memória, nova tentativa em "
                                       "%2 s\r\n")
                            .arg(m_buffer.size())
                            .arg(LoadRetryMs / 1000));
        // The retry resumes after m_maiorIndex; startLoad resets the refusal count for the new
        // try.
        m_timerRetryLoad.start();
    } else {
        showLoadMessage(QStringLiteral("%1 Digitais carregadas na memória\r\n").arg(m_buffer.size()));
    }
    // std::exchange makes this fire once, for a timer-started load, whether it succeeded or
    // failed.
    if (std::exchange(m_enableReloadWhenLoaded, false) && m_parts.enableReload)
        m_parts.enableReload();
}

// The load's messages follow one another; a message someone else showed meanwhile (a
// decision's, a reading's) stays until it is gone from the screen.
void Fingerprints::showLoadMessage(const QString &text)
{
    const QString shown = m_parts.screen.mensagem();
    // A message from someone else stays on screen; an empty screen or the load's own last message
    // is replaced.
    if (!shown.isEmpty() && shown != m_loadShown)
        return;
    // Kept in upper case, the form compared against mensagem() on the next call.
    m_loadShown = core::upper(text);
    m_parts.screen.MostraMensagem(text, {}, true, true);
}

void Fingerprints::startEnrolmentSensorSetup()
{
    // Does nothing while no enrolment setup callback is set.
    if (m_enrolmentSetup)
        m_enrolmentSetup();
}

void Fingerprints::clearEnrolmentSensor()
{
    // Only the enrolment sensor's id is cleared; no sensor is stopped here.
    m_parts.state.SENSOR_DE_CADASTRO.clear();
}

} // namespace biometrics
