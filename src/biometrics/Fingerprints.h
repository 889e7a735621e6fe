#pragma once

#include "biometrics/TemplateBuffers.h"
#include "core/StationDevices.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

namespace core {
class Screen;
}

namespace biometrics {

class DBClass;
class EngineState;
class FingerprintControl;
class TemplateReader;
struct PreparedPage;

// The main window's layer over the fingerprint control: the engine started and stopped with
// its template store, the current reading's template and picture, the result texts, and the
// in-memory template buffers with their load.
class Fingerprints : public core::FingerprintEngine
{
public:
    static constexpr int ErroBancoDeDados = -999;
    static constexpr int ErroIdentificador = -998;
    static constexpr int ErroTemplate = -997;
    static constexpr int TimerBufDigMs = 500;
    static constexpr int ProgressEvery = 100;
    static constexpr int LoadRetryMs = 10000;

    struct Parts
    {
        FingerprintControl &control;
        EngineState &state;
        core::Screen &screen;
        std::function<QString()> dataFolder;             // PastaBancoDados, ending with "/"
        std::function<bool()> staffOnly;                 // LblApenasUsuarios is shown
        std::function<void()> enableReload;              // button 3 of the toolbar
        std::function<void(const QImage &)> showPicture; // Img
    };

    explicit Fingerprints(Parts parts);
    ~Fingerprints() override;

    int InitializeGrFinger();
    void FinalizeGrFinger() override;
    int ExtractTemplate();
    bool TemplateIsValid() const;
    void PrintBiometricDisplay(int context);
    void TextoErroGrFinger(int code);
    static QString TextoErro(int code);
    void RegistraEventoLeitor(const QString &text);
    // Where the reader's event and error texts go; the console when not set.
    void setEventSink(std::function<void(const QString &)> sink) { m_eventSink = std::move(sink); }
    qint32 Enroll(const QString &identificador, int IndiceDedo);
    int VerificaDigital(int ID, int &score);

    // Where the template table is, and whether only staff users' templates count there.
    QString dataFolder() const { return m_parts.dataFolder(); }
    bool staffOnly() const { return m_parts.staffOnly && m_parts.staffOnly(); }

    // The template store while the engine is on; an identification keeps its own reference.
    std::shared_ptr<DBClass> BaseDigitais() const { return m_baseDigitais; }

    void clearBuffer() override;
    void startBufferLoad() override;
    void loadBuffer() override;
    // A load runs: its pages come in as the reader's thread reads them.
    bool bufferLoading() const { return m_loading; }
    // The load's end came in: the pages read before it may still wait for their turn.
    bool bufferLoadEndArrived() const { return !m_loading || (!m_loadSteps.empty() && !m_loadSteps.back().page); }
    // The one-shot load of the templates into the buffer.
    void TimerBufDig_Timer();
    QTimer &timerBufDig() { return m_timerBufDig; }
    // A load that failed is tried again when it times out, from where it stopped.
    QTimer &timerRetryLoad() { return m_timerRetryLoad; }

    int TopoBufferDigitais() const { return m_buffer.size() - 1; }
    qint32 MaiorIndexBufferDigitais() const { return m_maiorIndex; }
    const BufferDigitais &bufferDigitais() const { return m_buffer; }
    // An entry whose row changed, once the table has settled its finger: the entry at index
    // becomes now (a row that holds the finger, or a null template where none does). Nothing
    // when the entry there is no longer was (the buffer was reloaded meanwhile).
    void settleBufferEntry(int index, const BufferEntry &was, BufferEntry now);
    BufferDigitaisIntegracao &bufferDigitaisIntegracao() { return m_otherUnits; }

    // A finger placed on or lifted from a sensor (ConfirmacaoImpressao).
    void fingerTouched() const { fingerEvent(); }

    // The second reader's set-up (TimerAtiva2) is the reader control's.
    void setEnrolmentSensorSetup(std::function<void()> setup) { m_enrolmentSetup = std::move(setup); }
    void startEnrolmentSensorSetup() override;
    void clearEnrolmentSensor() override;

private:
    // A page read by the load, or its end (no page) with the reason it failed.
    struct LoadStep
    {
        int generation = 0;
        std::shared_ptr<PreparedPage> page;
        std::optional<QString> failure;
    };

    void startLoad();
    void showLoadMessage(const QString &text);
    void takeLoadStep(LoadStep step);
    void appendPage(int generation, PreparedPage &page);
    // The load ended, complete or with the reason it failed.
    void loadEnded(int generation, const std::optional<QString> &failure);

    Parts m_parts;
    std::shared_ptr<DBClass> m_baseDigitais;
    std::function<void(const QString &)> m_eventSink;
    BufferDigitais m_buffer;
    qint32 m_maiorIndex = 0;
    // Which load runs; the reader's thread stops at a page of another.
    std::shared_ptr<std::atomic<int>> m_loadGeneration = std::make_shared<std::atomic<int>>(0);
    bool m_loading = false;
    std::deque<LoadStep> m_loadSteps;
    bool m_takingLoadSteps = false;
    QString m_loadShown; // the message of the load on the screen
    bool m_enableReloadWhenLoaded = false;
    int m_loadRefused = 0;
    QString m_loadFirstRefusal;
    std::unique_ptr<TemplateReader> m_loader;
    BufferDigitaisIntegracao m_otherUnits;
    QTimer m_timerBufDig;
    QTimer m_timerRetryLoad;
    std::function<void()> m_enrolmentSetup;
};

} // namespace biometrics
