/*
 * Shares one monitor through the desktop's ScreenCast portal and keeps the newest picture for the
 * window's thread to read. On the bus thread, CreateSession, SelectSources, StartCast and Started
 * run in that order, each from the answer to the one before, and OpenStream then connects to
 * PipeWire. PipeWire's loop thread converts frames and puts the newest under a mutex, where Read
 * and Newest find it. A failure at any of these steps ends in Fail, which is final: a new attempt
 * takes a new PortalCast. The destructor stops the stream first and has the bus thread close the
 * session afterwards.
 */
#include "toolkit/qt/screen/PortalCast.h"

#include "toolkit/qt/screen/PortalBus.h"
#include "SwatchlyIdentity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QThread>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace toolkit::qt {

namespace {

constexpr const char* kCast = "org.freedesktop.portal.ScreenCast";
constexpr unsigned kMonitor = 1;      // source types
constexpr unsigned kCursorHidden = 1; // cursor modes
constexpr unsigned kPersistUntilRevoked = 2;
// The steps the desktop answers by itself come in a fraction of a second; those that may show the user
// a dialog (which monitor to share) wait for the user, though not forever.
constexpr int kAnswerMs = 30000;
constexpr int kConsentMs = 180000;

// A value of an answer's a{sv} as the struct or array it must be: the portal may send any type. Read
// through a const argument only: the others are QDBusArgument's writing calls.
bool Compound(const QVariant& v, const char* signature, QDBusArgument& arg)
{
    // The type is checked before the cast because qvariant_cast gives a default-made QDBusArgument
    // for a value of another type, which would hide the mismatch.
    if (v.metaType() != QMetaType::fromType<QDBusArgument>())
        return false;
    arg = qvariant_cast<QDBusArgument>(v);
    return arg.currentSignature() == QLatin1String(signature);
}

// "(ii)", as the portal sends a stream's position and size.
bool Pair(const QVariant& v, int& a, int& b)
{
    // Compound needs an argument it can write to, while the reading overloads are the const ones,
    // hence the second, const name for the same value below.
    QDBusArgument held;
    if (!Compound(v, "(ii)", held))
        return false;
    const QDBusArgument& arg = held;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}

// The session's handle: an object path (a string in older portals).
QString SessionPath(const QVariant& v)
{
    QString path;
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        path = qvariant_cast<QDBusObjectPath>(v).path();
    else if (v.metaType() == QMetaType::fromType<QString>())
        path = v.toString();
    // QDBusObjectPath drops a path that breaks D-Bus's rules, so comparing what it kept with the
    // input tests the whole path: "/a/b" comes back equal, "/a//b" comes back empty. An empty
    // result means no usable handle.
    return path.startsWith(QLatin1Char('/')) && QDBusObjectPath(path).path() == path ? path : QString();
}

// Zeros stand for what the portal left out: a missing position puts the monitor at 0,0, and a
// missing size makes OnProcess use the X size given to the constructor.
struct Stream {
    unsigned node = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

// The first stream of a Start answer's "streams", which must be a(ua{sv}). Where it lies is optional,
// but must be what it says when it is there.
bool FirstStream(const QVariant& streams, Stream& stream, QString& why)
{
    QDBusArgument held;
    if (!Compound(streams, "a(ua{sv})", held)) {
        // An invalid variant means that the answer had no "streams" entry at all, which is told
        // apart from an entry of the wrong type.
        why = streams.isValid() ? QStringLiteral("the screen cast's streams are not a(ua{sv})")
                                : QStringLiteral("the screen cast has no stream");
        return false;
    }
    const QDBusArgument& arg = held;
    bool found = false;
    arg.beginArray();
    while (!arg.atEnd()) {
        unsigned node = 0;
        QVariantMap properties;
        // Each entry is read to its end even when its content is not wanted, since reading is what
        // moves the argument on towards atEnd.
        arg.beginStructure();
        arg >> node >> properties;
        arg.endStructure();
        // Later entries are passed over. With two streams in the answer, the first sets node and
        // geometry and the second changes nothing.
        if (found)
            continue;
        found = true;
        stream.node = node;
        const QVariant position = properties.value(QStringLiteral("position"));
        const QVariant size = properties.value(QStringLiteral("size"));
        // On failure the stream may be half filled, so the caller must not use it after false.
        if ((position.isValid() && !Pair(position, stream.left, stream.top)) ||
            (size.isValid() && !Pair(size, stream.width, stream.height)) || stream.width < 0 || stream.height < 0) {
            why = QStringLiteral("the screen cast's stream has a position or size that is not (ii)");
            arg.endArray();
            return false;
        }
    }
    arg.endArray();
    // Reached with found still false when the array is well formed but empty.
    if (!found)
        why = QStringLiteral("the screen cast has no stream");
    return found;
}

} // namespace

// Shared by three threads. PortalCast holds the strong reference and bus callbacks hold weak ones,
// so a pending answer does not keep a cast alive. PipeWire's callbacks get a plain pointer, which
// holds good because StopStream ends the stream before the destructor lets go of its reference.
struct PortalCast::Impl {
    PortalBus& bus;
    // The logical size given to a frame when the portal names no size for the stream.
    int xWidth, xHeight;
    std::string token;
    bool hideCursor;
    // storeToken and arrived are queued to the application's thread as copies, so either may still
    // run after the cast is destroyed; what they capture must allow for that.
    std::function<void(const std::string&)> storeToken;
    std::function<void()> arrived;

    // Guards state, why, frame, haveFrame and closed. It may be taken while streamMutex or
    // PipeWire's loop lock is held, so neither of those may be taken while holding it.
    mutable std::mutex mutex;
    State state = State::Starting;
    std::string why;
    ScreenFrame frame; // the newest one, under mutex
    bool haveFrame = false;
    bool closed = false; // the desktop sent the session's Closed, under mutex

    QString session; // the bus thread's

    // Written in Started before the PipeWire thread exists and not changed afterwards, which is
    // why OnProcess reads them without a lock.
    int streamLeft = 0, streamTop = 0, streamWidth = 0, streamHeight = 0;
    // The stream is made and paused on the bus thread and ended from the window's: its four handles
    // and stopped change under streamMutex only (which is taken before PipeWire's loop lock, never
    // after it). PipeWire's own callbacks read them under its loop lock.
    std::mutex streamMutex;
    bool stopped = false; // the cast ended: no stream is made any more
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Set by OnParam and read by OnProcess, both on PipeWire's loop thread, so it needs no lock of
    // its own.
    spa_video_info_raw format{};

    Impl(PortalBus& b, int w, int h, std::string t, bool hide, std::function<void(const std::string&)> s,
         std::function<void()> a)
        : bus(b), xWidth(w), xHeight(h), token(std::move(t)), hideCursor(hide), storeToken(std::move(s)),
          arrived(std::move(a))
    {
    }

    void Fail(const QString& text, State to = State::Failed)
    {
        std::lock_guard lock(mutex);
        // The first failure wins. If the stream pauses and the session's Closed follows, why keeps
        // the text about the stream, and a refusal by the user is not overwritten by a later
        // error.
        if (state == State::Failed || state == State::Declined)
            return;
        why = text.toStdString();
        state = to;
    }

    // On the bus thread.
    void CreateSession(const std::weak_ptr<Impl>& self);
    void SelectSources(const std::weak_ptr<Impl>& self);
    void StartCast(const std::weak_ptr<Impl>& self);
    void Started(const std::weak_ptr<Impl>& self, const QVariantMap& results);
    void OpenStream(int fd, unsigned node);
    void StopStream();

    static void OnState(void* data, pw_stream_state, pw_stream_state state, const char* error);
    static void OnParam(void* data, uint32_t id, const spa_pod* param);
    static void OnProcess(void* data);
};

namespace {

// Runs the step if the cast still exists; the answer may come after it ended.
template <class F> std::function<void(const PortalAnswer&)> Then(std::weak_ptr<PortalCast::Impl> self, F step)
{
    // Locking the weak reference also keeps the cast alive while the step runs. Declined gets a
    // state of its own; Failed and Lost both end as Failed, with the bus's reason in the text.
    return [self, step](const PortalAnswer& answer) {
        std::shared_ptr<PortalCast::Impl> impl = self.lock();
        if (!impl)
            return;
        if (answer.code == PortalAnswer::Done)
            step(*impl, answer.results);
        else if (answer.code == PortalAnswer::Declined)
            impl->Fail(QStringLiteral("the screen cast was not allowed"), PortalCast::State::Declined);
        else
            impl->Fail(QStringLiteral("the screen cast failed: %1").arg(answer.why));
    };
}

} // namespace

void PortalCast::Impl::CreateSession(const std::weak_ptr<Impl>& self)
{
    QVariantMap options;
    // A name of its own for each session: the portal may still hold the last one's object while it
    // closes it (slowly, when the desktop's side of it has just ended), and refuses the same name then.
    static std::atomic<unsigned> sessions{0};
    // The counter is shared by all casts in the process: the first gets the command's name with
    // "_1", the next "_2".
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral(SWATCHLY_COMMAND "_%1").arg(sessions.fetch_add(1) + 1));
    bus.Request(QString::fromLatin1(kCast), QStringLiteral("CreateSession"), {options}, kAnswerMs,
                Then(self, [self](Impl& impl, const QVariantMap& results) {
                    impl.session = SessionPath(results.value(QStringLiteral("session_handle")));
                    if (impl.session.isEmpty()) {
                        impl.Fail(QStringLiteral("the portal's screen cast session has no handle"));
                        return;
                    }
                    // The watch starts before the next request, so a session closed while the user
                    // still has the dialog open is noticed. Its callback holds a weak reference,
                    // as the watch may outlast the cast.
                    impl.bus.Watch(impl.session, QStringLiteral("org.freedesktop.portal.Session"),
                                   QStringLiteral("Closed"), [self] {
                                       if (std::shared_ptr<Impl> live = self.lock()) {
                                           {
                                               // The flag has a lock scope of its own because Fail
                                               // takes the same mutex, which is not recursive. It
                                               // is set first, so it is recorded even when Fail
                                               // returns early on an older failure.
                                               std::lock_guard lock(live->mutex);
                                               live->closed = true;
                                           }
                                           live->Fail(QStringLiteral("the desktop closed the screen cast"));
                                       }
                                   });
                    impl.SelectSources(self);
                }));
}

void PortalCast::Impl::SelectSources(const std::weak_ptr<Impl>& self)
{
    QVariantMap options;
    // The constants are unsigned so that they travel as D-Bus type u; a plain int would go out as
    // i, which is not the type the portal takes here.
    options.insert(QStringLiteral("types"), kMonitor);
    // One monitor is asked for, in keeping with FirstStream, which uses a single stream.
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    // A token from an earlier cast lets the desktop restore that choice without asking again; with
    // none, the option is left out.
    if (!token.empty())
        options.insert(QStringLiteral("restore_token"), QString::fromStdString(token));
    // Frames without the pointer where the desktop can leave it out; the press hides it besides.
    if (hideCursor)
        options.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    // The bus adds its handle token to the last argument, so options must stay last in the list.
    // The session path goes as an object path, since a plain string would have another signature.
    bus.Request(QString::fromLatin1(kCast), QStringLiteral("SelectSources"),
                {QVariant::fromValue(QDBusObjectPath(session)), options}, kConsentMs,
                Then(self, [self](Impl& impl, const QVariantMap&) { impl.StartCast(self); }));
}

// Started needs the session path again for its own call, so session stays set until the cast is
// destroyed.
void PortalCast::Impl::StartCast(const std::weak_ptr<Impl>& self)
{
    bus.Request(QString::fromLatin1(kCast), QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(session)), QString(), QVariantMap{}}, kConsentMs,
                Then(self, [self](Impl& impl, const QVariantMap& results) { impl.Started(self, results); }));
}

void PortalCast::Impl::Started(const std::weak_ptr<Impl>& self, const QVariantMap& results)
{
    Stream first;
    QString failure;
    if (!FirstStream(results.value(QStringLiteral("streams")), first, failure)) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": the desktop's screen cast is refused: %s.\n", qPrintable(failure));
        std::fflush(stderr);
        Fail(failure);
        return;
    }
    // This has to come before OpenPipeWireRemote is called, as frames may arrive once its reply is
    // handled.
    streamLeft = first.left;
    streamTop = first.top;
    streamWidth = first.width;
    streamHeight = first.height;
    const QVariant next = results.value(QStringLiteral("restore_token"));
    // The token is optional, and a value of another type or an empty one leaves the stored token
    // as it was.
    if (next.metaType() == QMetaType::fromType<QString>() && !next.toString().isEmpty() && storeToken) {
        // The settings are the window thread's.
        auto store = storeToken;
        // Function and text are copied into the queued call, so it needs nothing of this object by
        // the time it runs.
        const std::string text = next.toString().toStdString();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [store, text] { store(text); }, Qt::QueuedConnection);
    }
    const unsigned node = first.node;
    // This method answers in its direct reply, not by a Response signal, hence Call and not
    // Request.
    bus.Call(QString::fromLatin1(kPortalPath), QString::fromLatin1(kCast), QStringLiteral("OpenPipeWireRemote"),
             {QVariant::fromValue(QDBusObjectPath(session)), QVariantMap{}}, [self, node](const QDBusMessage& reply) {
                 std::shared_ptr<Impl> impl = self.lock();
                 if (!impl)
                     return;
                 // The signature test also guards the read of the first argument below: "h" means
                 // exactly one argument, a file descriptor.
                 if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("h")) {
                     impl->Fail(QStringLiteral("no PipeWire connection for the screen cast: %1")
                                    .arg(reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("not a descriptor")
                                                                                    : ErrorText(reply)));
                     return;
                 }
                 // The reply's descriptor object closes its own copy when it goes, so the stream
                 // needs a duplicate. From here OpenStream owns it and must close it or hand it
                 // on.
                 const int fd =
                     ::dup(qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first()).fileDescriptor());
                 if (fd < 0) {
                     impl->Fail(QStringLiteral("no PipeWire connection for the screen cast"));
                     return;
                 }
                 impl->OpenStream(fd, node);
             });
}

// Holds streamMutex to the end, so StopStream sees either no stream or all that was made. On
// failure the handles made so far stay in the fields, and StopStream frees them.
void PortalCast::Impl::OpenStream(int fd, unsigned node)
{
    std::unique_lock streamLock(streamMutex);
    // The destructor's posted work holds a strong reference, so an answer handled before that work
    // can still get here after StopStream has run.
    if (stopped) {
        ::close(fd);
        return;
    }
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    // Loop, context, core and stream are each built on the one before; StopStream takes them down
    // in reverse.
    loop = pw_thread_loop_new(SWATCHLY_COMMAND "-cast", nullptr);
    context = loop ? pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0) : nullptr;
    if (!context || pw_thread_loop_start(loop) < 0) {
        ::close(fd);
        Fail(QStringLiteral("PipeWire could not start"));
        return;
    }
    // The loop's thread is running now, so PipeWire objects may be touched from this thread only
    // under the loop's lock.
    pw_thread_loop_lock(loop);
    core = pw_context_connect_fd(context, fd, nullptr, 0); // owns fd from here, and closes it on failure
    if (!core) {
        pw_thread_loop_unlock(loop);
        Fail(QStringLiteral("PipeWire refused the screen cast's connection"));
        return;
    }
    stream = pw_stream_new(core, SWATCHLY_COMMAND,
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // Static because PipeWire keeps the pointer to this table for as long as the listener is
    // attached.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Impl::OnState;
        e.param_changed = &Impl::OnParam;
        e.process = &Impl::OnProcess;
        return e;
    }();
    // Attached before connecting, so that no state change or format is missed.
    pw_stream_add_listener(stream, &listener, &events, this);

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    // 1280x720 is just the preferred value of the range; any size from 1x1 to 16384x16384 is
    // accepted. A rate of 0/1 lets the desktop send frames when the picture changes.
    spa_rectangle size{1280, 720}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
    const spa_pod* params[1];
    // The 5 counts the default and the four choices after it, which is why BGRx is listed twice.
    // All four formats have 4 bytes a pixel, and OnProcess relies on that; a new format must be
    // added there too.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // MAP_BUFFERS makes shared memory readable through each buffer's data pointer. Without the
    // RT_PROCESS flag, OnProcess runs on the loop's thread, where it may allocate and wait for a
    // mutex.
    const int connected = pw_stream_connect(
        stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(loop);
    if (connected < 0)
        Fail(QStringLiteral("the screen cast's stream could not connect"));
}

void PortalCast::Impl::StopStream()
{
    // Waits for a stream being made on the bus thread, so none is left running after this.
    std::lock_guard streamLock(streamMutex);
    // Set even when nothing was made yet: an OpenStream that comes later then closes its
    // descriptor and returns.
    stopped = true;
    // Joins the loop's thread, so the loop lock must not be held here and no callback runs there
    // afterwards. Callbacks do not take streamMutex, so one that is under way can finish while
    // this waits.
    if (loop)
        pw_thread_loop_stop(loop);
    if (stream)
        pw_stream_destroy(stream);
    if (core)
        pw_core_disconnect(core);
    if (context)
        pw_context_destroy(context);
    if (loop)
        pw_thread_loop_destroy(loop);
    // Cleared so that a second call finds nothing to free.
    stream = nullptr;
    core = nullptr;
    context = nullptr;
    loop = nullptr;
}

void PortalCast::Impl::OnState(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* impl = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        impl->Fail(QStringLiteral("the screen cast's stream failed: %1").arg(QString::fromUtf8(error ? error : "")));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        impl->Fail(QStringLiteral("the screen cast's stream ended"));
    else if (state == PW_STREAM_STATE_PAUSED) {
        // Once streaming, a pause is the desktop's end of the stream (the node went, with the process
        // that asked for it, say): its last frame would be shown as the screen for ever.
        bool streamed = false;
        {
            std::lock_guard lock(impl->mutex);
            // A pause before the first frame is a normal stage of connecting, so the cast's own
            // state decides, which turns to Streaming at the first stored frame. The lock is
            // released before Fail, which takes it again.
            streamed = impl->state == State::Streaming;
        }
        if (streamed)
            impl->Fail(QStringLiteral("the desktop stopped the screen cast's stream"));
    }
}

void PortalCast::Impl::OnParam(void* data, uint32_t id, const spa_pod* param)
{
    auto* impl = static_cast<Impl*>(data);
    // A null param means the format was withdrawn; the last one is kept until another is agreed.
    if (!param || id != SPA_PARAM_Format)
        return;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw format{};
    if (spa_format_video_raw_parse(param, &format) < 0)
        return;
    impl->format = format;
    // Buffers this process can read itself, not ones that live on a graphics card.
    std::uint8_t buffer[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1];
    // The value is a mask with one bit for each memory type, so the desktop may choose plain
    // memory or a shared memory descriptor.
    params[0] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                   SPA_POD_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(impl->stream, params, 1);
}

void PortalCast::Impl::OnProcess(void* data)
{
    auto* impl = static_cast<Impl*>(data);
    // Only the newest frame matters.
    pw_buffer* newest = nullptr;
    // Takes all waiting buffers and gives back each but the last. With A, B and C waiting, A and B
    // are returned unread and C is kept. A buffer not returned would be lost to the desktop, which
    // has few of them.
    while (pw_buffer* next = pw_stream_dequeue_buffer(impl->stream)) {
        if (newest)
            pw_stream_queue_buffer(impl->stream, newest);
        newest = next;
    }
    if (!newest)
        return;
    const spa_buffer* buffer = newest->buffer;
    const spa_data& d = buffer->datas[0];
    const int width = static_cast<int>(impl->format.size.width);
    const int height = static_cast<int>(impl->format.size.height);
    const std::uint32_t fmt = impl->format.format;
    const bool swap = fmt == SPA_VIDEO_FORMAT_RGBx || fmt == SPA_VIDEO_FORMAT_RGBA;
    const bool known = swap || fmt == SPA_VIDEO_FORMAT_BGRx || fmt == SPA_VIDEO_FORMAT_BGRA;
    // An empty chunk carries no picture (the pointer moved, say): the last frame still holds.
    if (d.data && d.chunk && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && known && width > 0 &&
        height > 0) {
        // A row may be padded, so stride can exceed width * 4; zero or less is taken as rows
        // without padding.
        const std::int64_t stride = d.chunk->stride > 0 ? d.chunk->stride : std::int64_t{width} * 4;
        // The last byte read, in 64 bits so that large sizes do not overflow. The last row needs
        // no padding: 1920x1080 with stride 8192 and offset 0 needs 8192 * 1079 + 7680 = 8846848
        // bytes. A frame that does not fit is skipped and the previous one stays.
        const std::int64_t need = std::int64_t{d.chunk->offset} + stride * (height - 1) + std::int64_t{width} * 4;
        if (stride >= std::int64_t{width} * 4 && need <= std::int64_t{d.maxsize}) {
            const auto* base = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
            ScreenFrame frame;
            frame.width = width;
            frame.height = height;
            frame.pixels.resize(static_cast<std::size_t>(width) * height);
            for (int row = 0; row < height; ++row) {
                const std::uint8_t* line = base + row * stride;
                std::uint32_t* to = frame.pixels.data() + static_cast<std::size_t>(row) * width;
                for (int col = 0; col < width; ++col) {
                    std::uint32_t p;
                    std::memcpy(&p, line + col * 4, 4);
                    // Pixels are stored as 0x00RRGGBB. On a little-endian machine, RGBx bytes 10
                    // 20 30 FF load as 0xFF302010 and become 0x00102030 by swapping red and blue;
                    // BGRx bytes 30 20 10 FF load as 0xFF102030 and just lose the top byte.
                    to[col] = swap ? ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu) : p & 0xFFFFFFu;
                }
            }
            frame.left = impl->streamLeft;
            frame.top = impl->streamTop;
            frame.logicalWidth = impl->streamWidth > 0 ? impl->streamWidth : impl->xWidth;
            frame.logicalHeight = impl->streamHeight > 0 ? impl->streamHeight : impl->xHeight;
            // Locked after the conversion, so a reader on the window's thread waits for a move and
            // not for a whole picture to be copied.
            std::lock_guard lock(impl->mutex);
            impl->frame = std::move(frame);
            impl->haveFrame = true;
            // True at the first stored frame at most, so arrived is queued once. A cast that has
            // already failed stays failed even if frames still come.
            if (impl->state == State::Starting) {
                impl->state = State::Streaming;
                if (auto arrived = impl->arrived)
                    QMetaObject::invokeMethod(QCoreApplication::instance(), arrived, Qt::QueuedConnection);
            }
        }
    }
    // Reached for skipped frames as well, so that the kept buffer goes back whatever its content.
    pw_stream_queue_buffer(impl->stream, newest);
}

PortalCast::PortalCast(PortalBus& bus, int xWidth, int xHeight, std::string restoreToken, bool hideCursor,
                       std::function<void(const std::string&)> storeToken, std::function<void()> arrived)
    : impl_(std::make_shared<Impl>(bus, xWidth, xHeight, std::move(restoreToken), hideCursor, std::move(storeToken),
                                   std::move(arrived)))
{
    // Returns at once with the state at Starting; a weak reference lets a cast destroyed before
    // the bus thread gets to this work go unstarted.
    std::weak_ptr<Impl> self = impl_;
    bus.Post([self] {
        if (std::shared_ptr<Impl> impl = self.lock())
            impl->CreateSession(self);
    });
}

PortalCast::~PortalCast()
{
    // The answers still on their way find the cast gone; then the stream stops and the session closes.
    std::shared_ptr<Impl> impl = std::move(impl_);
    // Run here and not on the bus thread, so no frame is being handled once the destructor goes
    // on.
    impl->StopStream();
    PortalBus& bus = impl->bus;
    // session belongs to the bus thread, so it is read there, and the captured impl keeps it alive
    // until then. The bus is held by reference and must outlive the cast. Close is sent without
    // waiting for a reply.
    bus.Post([&bus, impl] {
        if (!impl->session.isEmpty())
            bus.Unwatch(impl->session);
        if (!impl->session.isEmpty() && bus.Connected())
            bus.Connection().send(QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), impl->session,
                                                                 QStringLiteral("org.freedesktop.portal.Session"),
                                                                 QStringLiteral("Close")));
    });
}

PortalCast::State PortalCast::Current() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

bool PortalCast::Read(int x, int y, int w, int h, COLORREF* out) const
{
    std::lock_guard lock(impl_->mutex);
    // The last frame is kept after a failure but no longer handed out, so an outdated picture is
    // not taken for the screen. ReadFrame runs under the lock, so the frame cannot be replaced
    // halfway.
    return impl_->haveFrame && impl_->state == State::Streaming && ReadFrame(impl_->frame, x, y, w, h, out);
}

bool PortalCast::Newest(ScreenFrame& frame) const
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->haveFrame || impl_->state != State::Streaming)
        return false;
    // Copies the whole picture under the lock, so the caller can use it freely afterwards while a
    // new frame waits for the copy to end.
    frame = impl_->frame;
    return true;
}

// Unlike Current, this stays true after a failure, which tells a cast that once had a picture from
// one that never got any.
bool PortalCast::Streamed() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->haveFrame;
}

bool PortalCast::ClosedByDesktop() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->closed;
}

std::string PortalCast::Why() const
{
    std::lock_guard lock(impl_->mutex);
    // why is filled only by a failure. The text for Streaming suits a caller whose Read has just
    // returned false, as a streaming cast has a frame.
    switch (impl_->state) {
    case State::Failed:
    case State::Declined:
        return impl_->why;
    case State::Streaming:
        return "the point lies outside the screen cast's monitor";
    default:
        return "the desktop is waiting for the user to share the screen";
    }
}

} // namespace toolkit::qt
