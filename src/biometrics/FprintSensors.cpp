/*
 * Serves libfprint image sensors from one worker thread that owns GLib's default main context and
 * runs a GMainLoop on it. FprintSensors' calls only post closures to that context, so all Sensor
 * state is read and written on the worker thread. Each sensor moves from open to a repeating
 * capture to close through libfprint's async calls; each callback owns a Call holding the Sensor's
 * shared_ptr, so a Sensor outlives its removal from m_sensors until its pending calls return. A
 * deadline drops a sensor that does not answer within DeviceWaitMs and records its device as hung.
 * Results reach the owner as signals emitted under a mutex that shutdown clears first.
 */
#include "biometrics/FprintSensors.h"

#include "biometrics/SensorImage.h"
#include "biometrics/engine/ResultCodes.h"
#include "core/log/ErrorLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <fprint.h>
#pragma pop_macro("signals")

namespace biometrics {

namespace {

// Codes sent through sensorError: ErrorConnecting for a failed or timed-out open, ErrorCapturing
// for a failed capture, ErrorStopping for a close that fails or a stop that times out, and
// ErrorSensor for a frame SensorImage refuses; startCapture returns ContextNotCreated.
constexpr int ErrorConnecting = -201;
constexpr int ErrorCapturing = -202;
constexpr int ErrorStopping = -203;
constexpr int ErrorSensor = -209;
constexpr int ContextNotCreated = -111;

QString sensorId(FpDevice *device)
{
    return QStringLiteral("%1:%2")
        .arg(QString::fromUtf8(fp_device_get_driver(device)), QString::fromUtf8(fp_device_get_device_id(device)))
        .toUpper();
}

bool cancelled(const GError *error)
{
    // Separates cancellations made by stop or drop from real failures, which are the only ones
    // reported.
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// One sensor as the thread serves it. Callbacks hold it alive; one that arrives after the
// sensor was dropped does nothing.
struct Sensor
{
    // Takes its own device reference, released in the destructor; the id is computed once here.
    explicit Sensor(FpDevice *fpDevice) : device(FP_DEVICE(g_object_ref(fpDevice))), id(sensorId(fpDevice)) {}
    ~Sensor()
    {
        clearDeadline();
        clearRetry();
        // Removes the finger-status handler, which was connected with this Sensor as its data, so
        // it cannot reach a freed Sensor.
        g_signal_handlers_disconnect_by_data(device, this);
        if (cancellable)
            g_object_unref(cancellable);
        g_object_unref(device);
    }
    Sensor(const Sensor &) = delete;
    Sensor &operator=(const Sensor &) = delete;

    void clearDeadline() { clearSource(deadline); }
    void clearRetry() { clearSource(retry); }
    // Destroying detaches the source from the context so its callback never runs; the unref drops
    // the reference the Sensor kept since creating it.
    static void clearSource(GSource *&source)
    {
        if (!source)
            return;
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
    // Each call gets a new cancellable, so cancelling one call cannot cancel a later one.
    void freshCancellable()
    {
        if (cancellable)
            g_object_unref(cancellable);
        cancellable = g_cancellable_new();
    }

    FpDevice *device;
    QString id;
    // open, opening and closing track the device; capturing is what the caller wants; dropped is
    // final and makes every later callback a no-op.
    bool open = false;
    bool opening = false;
    bool capturing = false;      // capture wanted
    bool capturePending = false; // a capture call is under way
    bool closing = false;
    bool dropped = false;
    bool fingerPresent = false;
    GCancellable *cancellable = nullptr;
    GSource *deadline = nullptr;
    GSource *retry = nullptr;
};

using SensorPtr = std::shared_ptr<Sensor>;

} // namespace

class FprintSensors::Worker
{
public:
    explicit Worker(FprintSensors *owner) : m_owner(owner)
    {
        // libfprint finds its sensors by running GLib's default context, so that context is
        // this thread's: Qt's event loop must not be GLib's (QT_NO_GLIB).
        m_context = g_main_context_ref(g_main_context_default());
        m_loop = g_main_loop_new(m_context, FALSE);
        // The thread runs run() but does not start until start() is called.
        m_thread = QThread::create([this] { run(); });
        m_thread->setObjectName(QStringLiteral("FprintSensors"));
    }
    ~Worker()
    {
        delete m_thread;
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    void start() { m_thread->start(); }
    // Stays true after the thread ends, so shutdown only posts to a context that a thread has run.
    bool started() const { return m_thread->isRunning() || m_thread->isFinished(); }

    // Runs work on the sensors' thread, never on the caller's (an idle source of the thread's
    // context, dispatched only where the context is run).
    void post(std::function<void()> work)
    {
        // Runs once (G_SOURCE_REMOVE); the heap closure is freed by the destroy notify whether it
        // ran or not. Work posted after the loop quits is still drained by run().
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, m_context);
        g_source_unref(source);
    }

    // Closes the sensors, then ends the thread; true when it ended within the wait.
    bool shutdown(int waitMs)
    {
        {
            // Cleared before anything else, so once this returns no signal can reach a
            // FprintSensors being destroyed.
            const std::lock_guard lock(m_ownerGuard);
            m_owner = nullptr;
        }
        if (!started())
            return true;
        // Sets m_shuttingDown, then stops every sensor; quitWhenIdle ends the loop at once if none
        // is busy, otherwise the last closing callback ends it.
        post([this] {
            m_announcing = false;
            m_shuttingDown = true;
            for (const SensorPtr &sensor : std::vector<SensorPtr>(m_sensors))
                stop(sensor);
            quitWhenIdle();
        });
        // False when the thread is still running after waitMs, e.g. a sensor that never answers
        // its close.
        return m_thread->wait(waitMs);
    }

    void announce()
    {
        // Resumes announcing hot-plug and repeats sensorPlugged for every sensor already known, so
        // a new caller learns them all.
        m_announcing = true;
        for (const SensorPtr &sensor : m_sensors)
            emitToOwner([&](FprintSensors *owner) { emit owner->sensorPlugged(sensor->id); });
    }

    void stopAll()
    {
        // After this, plugging and unplugging go unannounced until announce() or the next
        // enumeration.
        m_announcing = false;
        for (const SensorPtr &sensor : std::vector<SensorPtr>(m_sensors))
            stop(sensor);
    }

    void startSensor(const QString &id)
    {
        const SensorPtr sensor = find(id);
        // Unknown ids and sensors already wanted are ignored.
        if (!sensor || sensor->capturing)
            return;
        sensor->capturing = true;
        // Clearing closing turns a stop under way back into capturing: a pending capture is
        // followed by another capture, and a close in progress is followed by a reopen.
        sensor->closing = false;
        if (sensor->open)
            capture(sensor);
        else if (!sensor->opening)
            open(sensor);
    }

    void stopSensor(const QString &id)
    {
        if (const SensorPtr sensor = find(id))
            stop(sensor);
    }

private:
    template<typename Emit>
    void emitToOwner(Emit &&emitSignal)
    {
        // Held while emitting, so shutdown cannot clear m_owner halfway through; the signals cross
        // to the owner's thread queued.
        const std::lock_guard lock(m_ownerGuard);
        if (m_owner)
            emitSignal(m_owner);
    }
    void report(const QString &id, int code)
    {
        emitToOwner([&](FprintSensors *owner) { emit owner->sensorError(id, code); });
    }
    void log(const QString &text)
    {
        emitToOwner([&](FprintSensors *owner) { emit owner->logLine(text); });
    }

    void run()
    {
        // Fails when another thread already owns the default context; the thread then ends with no
        // sensors.
        if (!g_main_context_acquire(m_context)) {
            log(QStringLiteral("o contexto principal da GLib está em uso: sensores não iniciados"));
            return;
        }
        // Made this thread's default so libfprint's async callbacks dispatch here.
        g_main_context_push_thread_default(m_context);
        m_fp = fp_context_new();
        g_signal_connect(m_fp, "device-added", G_CALLBACK(&Worker::deviceAdded), this);
        g_signal_connect(m_fp, "device-removed", G_CALLBACK(&Worker::deviceRemoved), this);
        // Enumeration raises device-added for each device present; announcing is on, so each one
        // is reported.
        m_announcing = true;
        fp_context_enumerate(m_fp);
        g_main_loop_run(m_loop);
        // Destroys the Sensors not still held by a pending Call: their sources are removed,
        // handlers disconnected and device references dropped.
        m_sensors.clear();
        g_signal_handlers_disconnect_by_data(m_fp, this);
        g_object_unref(m_fp);
        // What the devices still had to say is dropped with them.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_release(m_context);
    }

    SensorPtr find(const QString &id) const
    {
        for (const SensorPtr &sensor : m_sensors)
            if (sensor->id == id)
                return sensor;
        return nullptr;
    }
    SensorPtr find(FpDevice *device) const
    {
        for (const SensorPtr &sensor : m_sensors)
            if (sensor->device == device)
                return sensor;
        return nullptr;
    }

    // Devices marked hung and ones already served are ignored; sensors without image capture are
    // logged and left out.
    static void deviceAdded(FpContext *, FpDevice *device, gpointer data)
    {
        auto *worker = static_cast<Worker *>(data);
        if (worker->m_dropped.count(device) || worker->find(device))
            return;
        if (!fp_device_has_feature(device, FP_DEVICE_FEATURE_CAPTURE)) {
            worker->log(QStringLiteral("sensor %1 sem captura de imagem: não usado").arg(sensorId(device)));
            return;
        }
        const SensorPtr sensor = std::make_shared<Sensor>(device);
        worker->m_sensors.push_back(sensor);
        if (worker->m_announcing)
            worker->emitToOwner([&](FprintSensors *owner) { emit owner->sensorPlugged(sensor->id); });
    }

    static void deviceRemoved(FpContext *, FpDevice *device, gpointer data)
    {
        auto *worker = static_cast<Worker *>(data);
        // Unplugging clears the hung mark, so the device is served again if it is plugged back in.
        worker->m_dropped.erase(device);
        const SensorPtr sensor = worker->find(device);
        if (!sensor)
            return;
        // Marked dropped before cancelling, so the cancelled call's callback returns without
        // acting.
        sensor->dropped = true;
        if (sensor->cancellable)
            g_cancellable_cancel(sensor->cancellable);
        worker->forget(sensor);
        if (worker->m_announcing)
            worker->emitToOwner([&](FprintSensors *owner) { emit owner->sensorUnplugged(sensor->id); });
    }

    void forget(const SensorPtr &sensor)
    {
        // At shutdown this may remove the last busy sensor, so the loop may now quit.
        std::erase(m_sensors, sensor);
        quitWhenIdle();
    }

    // A call on the sensor with a callback that holds it.
    struct Call
    {
        Worker *worker;
        SensorPtr sensor;
    };
    Call *call(const SensorPtr &sensor) { return new Call{this, sensor}; }

    // The sensor waits at most DeviceWaitMs for what it was asked; then it is dropped.
    void armDeadline(const SensorPtr &sensor, int code)
    {
        // Replaces any earlier deadline. The code travels with the Call and is reported if the
        // deadline fires; the destroy notify frees both whether it fires or is cleared.
        sensor->clearDeadline();
        sensor->deadline = g_timeout_source_new(DeviceWaitMs);
        auto *pending = new std::pair<Call *, int>(call(sensor), code);
        g_source_set_callback(
            sensor->deadline,
            [](gpointer data) -> gboolean {
                const auto &[c, droppedWith] = *static_cast<std::pair<Call *, int> *>(data);
                c->worker->drop(c->sensor, droppedWith);
                return G_SOURCE_REMOVE;
            },
            pending,
            [](gpointer data) {
                auto *pair = static_cast<std::pair<Call *, int> *>(data);
                delete pair->first;
                delete pair;
            });
        g_source_attach(sensor->deadline, m_context);
    }

    void drop(const SensorPtr &sensor, int code)
    {
        // Only once per Sensor: the device is recorded as hung so device-added ignores it until it
        // is unplugged.
        if (sensor->dropped)
            return;
        sensor->dropped = true;
        if (sensor->cancellable)
            g_cancellable_cancel(sensor->cancellable);
        m_dropped.insert(sensor->device);
        report(sensor->id, code);
        forget(sensor);
    }

    void open(const SensorPtr &sensor)
    {
        sensor->opening = true;
        sensor->freshCancellable();
        armDeadline(sensor, ErrorConnecting);
        // ErrorConnecting is reported if the open does not finish within DeviceWaitMs.
        fp_device_open(sensor->device, sensor->cancellable, &Worker::opened, call(sensor));
    }

    static void opened(GObject *, GAsyncResult *result, gpointer data)
    {
        const std::unique_ptr<Call> c(static_cast<Call *>(data));
        Sensor &sensor = *c->sensor;
        GError *error = nullptr;
        const bool ok = fp_device_open_finish(sensor.device, result, &error);
        // Cleared before the dropped check, so a late answer leaves consistent state.
        sensor.opening = false;
        if (sensor.dropped) {
            g_clear_error(&error);
            return;
        }
        sensor.clearDeadline();
        if (!ok) {
            const bool wasCancelled = cancelled(error);
            g_clear_error(&error);
            // A cancelled open ends quietly; any other failure drops the sensor.
            if (!wasCancelled)
                c->worker->drop(c->sensor, ErrorConnecting);
            return;
        }
        sensor.open = true;
        // Connected with the raw Sensor as data; closed() and the destructor disconnect it by that
        // pointer.
        g_signal_connect(sensor.device, "notify::finger-status", G_CALLBACK(&Worker::fingerStatus),
                         c.get()->sensor.get());
        // If stop came while opening, capturing is false and the device is closed straight away.
        if (sensor.capturing)
            c->worker->capture(c->sensor);
        else
            c->worker->close(c->sensor);
    }

    static void fingerStatus(FpDevice *device, GParamSpec *, gpointer data)
    {
        auto *sensor = static_cast<Sensor *>(data);
        const bool present = (fp_device_get_finger_status(device) & FP_FINGER_STATUS_PRESENT) != 0;
        // Signals only a change of presence, never a repeat.
        if (present == sensor->fingerPresent || sensor->dropped)
            return;
        sensor->fingerPresent = present;
        // The handler's data is the Sensor, so the worker is found through the object data
        // capture() stores.
        auto *worker = static_cast<Worker *>(g_object_get_data(G_OBJECT(device), "station-worker"));
        if (!worker)
            return;
        worker->emitToOwner([&](FprintSensors *owner) {
            if (present)
                emit owner->fingerDown(sensor->id);
            else
                emit owner->fingerUp(sensor->id);
        });
    }

    void capture(const SensorPtr &sensor)
    {
        // Only one capture call at a time per sensor; a dropped sensor gets none.
        if (sensor->capturePending || sensor->dropped)
            return;
        sensor->clearRetry();
        sensor->freshCancellable();
        sensor->capturePending = true;
        g_object_set_data(G_OBJECT(sensor->device), "station-worker", this);
        // TRUE makes libfprint wait for a finger before it captures.
        fp_device_capture(sensor->device, TRUE, sensor->cancellable, &Worker::captured, call(sensor));
    }

    static void captured(GObject *, GAsyncResult *result, gpointer data)
    {
        const std::unique_ptr<Call> c(static_cast<Call *>(data));
        Sensor &sensor = *c->sensor;
        GError *error = nullptr;
        FpImage *image = fp_device_capture_finish(sensor.device, result, &error);
        sensor.capturePending = false;
        if (sensor.dropped) {
            g_clear_error(&error);
            g_clear_object(&image);
            return;
        }
        Worker &worker = *c->worker;
        if (!image) {
            const bool wasCancelled = cancelled(error);
            g_clear_error(&error);
            // When stopping, a failed or cancelled capture leads straight to close; outside a
            // stop, only a real failure is reported and retried, and a cancellation ends quietly.
            if (sensor.closing) {
                worker.close(c->sensor);
            } else if (!wasCancelled) {
                worker.report(sensor.id, ErrorCapturing);
                worker.retryLater(c->sensor);
            }
            return;
        }
        // The frame is delivered before the image is unreffed, since its data belongs to the
        // image.
        worker.deliver(sensor, image);
        g_object_unref(image);
        // Otherwise capture starts again at once, so a wanted sensor captures continuously.
        if (sensor.closing)
            worker.close(c->sensor);
        else if (sensor.capturing)
            worker.capture(c->sensor);
    }

    void deliver(const Sensor &sensor, FpImage *image)
    {
        gsize size = 0;
        const guchar *data = fp_image_get_data(image, &size);
        const SensorImage taken =
            SensorImage::fromFrame({qint64(fp_image_get_width(image)), qint64(fp_image_get_height(image)),
                                    fp_image_get_ppmm(image), data, qint64(size)});
        // A refused frame is logged and reported as ErrorSensor, and no image is sent.
        if (!taken.refusal.isEmpty()) {
            log(QStringLiteral("sensor %1: %2").arg(sensor.id, taken.refusal));
            report(sensor.id, ErrorSensor);
            return;
        }
        emitToOwner([&](FprintSensors *owner) { emit owner->imageAcquired(sensor.id, taken.image); });
    }

    void retryLater(const SensorPtr &sensor)
    {
        sensor->clearRetry();
        sensor->retry = g_timeout_source_new(CaptureRetryMs);
        g_source_set_callback(
            sensor->retry,
            [](gpointer data) -> gboolean {
                // The callback clears the Sensor's pointer itself, so a later clearRetry does not
                // touch a source that has already run.
                auto *c = static_cast<Call *>(data);
                Sensor &retried = *c->sensor;
                g_source_unref(retried.retry);
                retried.retry = nullptr;
                // Retries only if the sensor is still wanted, open and not being stopped.
                if (retried.capturing && retried.open && !retried.closing)
                    c->worker->capture(c->sensor);
                return G_SOURCE_REMOVE;
            },
            call(sensor), [](gpointer data) { delete static_cast<Call *>(data); });
        g_source_attach(sensor->retry, m_context);
    }

    // Capture cancelled and the device closed, each within the wait.
    void stop(const SensorPtr &sensor)
    {
        sensor->capturing = false;
        sensor->clearRetry();
        if (sensor->closing)
            return;
        sensor->closing = true;
        // A capture under way is cancelled under a deadline; captured() sees closing and closes
        // the device.
        if (sensor->capturePending) {
            armDeadline(sensor, ErrorStopping);
            g_cancellable_cancel(sensor->cancellable);
        } else if (sensor->open) {
            close(sensor);
        } else if (!sensor->opening) {
            sensor->closing = false;
            quitWhenIdle();
        }
    }

    void close(const SensorPtr &sensor)
    {
        armDeadline(sensor, ErrorStopping);
        // The close has no cancellable; the deadline bounds it instead.
        fp_device_close(sensor->device, nullptr, &Worker::closed, call(sensor));
    }

    static void closed(GObject *, GAsyncResult *result, gpointer data)
    {
        const std::unique_ptr<Call> c(static_cast<Call *>(data));
        Sensor &sensor = *c->sensor;
        GError *error = nullptr;
        const bool ok = fp_device_close_finish(sensor.device, result, &error);
        g_clear_error(&error);
        if (sensor.dropped)
            return;
        sensor.clearDeadline();
        sensor.open = false;
        sensor.closing = false;
        // The finger handler goes with the open device.
        g_signal_handlers_disconnect_by_data(sensor.device, &sensor);
        if (!ok)
            c->worker->drop(c->sensor, ErrorStopping);
        else if (sensor.capturing)
            c->worker->open(c->sensor);
        c->worker->quitWhenIdle();
    }

    // At the end, the loop stops once no sensor is busy.
    void quitWhenIdle()
    {
        // Only shutdown ends the loop, and only once no sensor is opening, closing or capturing.
        if (!m_shuttingDown)
            return;
        for (const SensorPtr &sensor : m_sensors)
            if (sensor->opening || sensor->closing || sensor->capturePending)
                return;
        g_main_loop_quit(m_loop);
    }

    std::mutex m_ownerGuard;
    FprintSensors *m_owner;
    QThread *m_thread = nullptr;
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    FpContext *m_fp = nullptr;
    bool m_announcing = false;
    bool m_shuttingDown = false;
    std::vector<SensorPtr> m_sensors;
    std::set<FpDevice *> m_dropped; // hung sensors, not served again
};

FprintSensors::FprintSensors()
{
    // Registered so FingerImage can travel in queued signals from the worker thread.
    qRegisterMetaType<biometrics::engine::FingerImage>();
    // Connected with this as context, so lines from the worker thread are queued to this object's
    // thread before being logged.
    connect(this, &FprintSensors::logLine, this,
            [](const QString &text) { core::logError(QStringLiteral("GrFingerXCtrl1"), text); });
}

FprintSensors::~FprintSensors()
{
    if (!m_worker)
        return;
    if (m_worker->shutdown(ShutdownWaitMs)) {
        delete m_worker;
        return;
    }
    // A sensor that hangs keeps its thread; the thread no longer reaches this object.
    qWarning("FprintSensors: the sensors' thread did not end within %d ms and is left behind", ShutdownWaitMs);
}

int FprintSensors::startCapture()
{
    const QCoreApplication *application = QCoreApplication::instance();
    const QAbstractEventDispatcher *windowLoop =
        application ? QAbstractEventDispatcher::instance(application->thread()) : nullptr;
    // A Qt event loop built on GLib would share the default context the worker needs, so capture
    // is refused.
    if (windowLoop && windowLoop->inherits("QEventDispatcherGlib")) {
        emit logLine(
            QStringLiteral("sensores indisponíveis: o laço de eventos da janela usa a GLib (defina QT_NO_GLIB=1)"));
        return ContextNotCreated;
    }
    // The first call starts the thread, and enumeration announces the sensors; later calls only
    // ask for the announcement again.
    if (!m_worker) {
        m_worker = new Worker(this);
        m_worker->start();
        return engine::Result::Ok;
    }
    // Captures the Worker pointer, not this, so the closure does not depend on the owner.
    m_worker->post([worker = m_worker] { worker->announce(); });
    return engine::Result::Ok;
}

void FprintSensors::stopCapture()
{
    if (m_worker)
        m_worker->post([worker = m_worker] { worker->stopAll(); });
}

void FprintSensors::startSensor(const QString &id)
{
    if (m_worker)
        m_worker->post([worker = m_worker, id] { worker->startSensor(id); });
}

void FprintSensors::stopSensor(const QString &id)
{
    if (m_worker)
        m_worker->post([worker = m_worker, id] { worker->stopSensor(id); });
}

} // namespace biometrics
