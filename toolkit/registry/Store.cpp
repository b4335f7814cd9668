/*
 * Keeps a registry tree in one text file and replaces that file as a whole, so a reader finds
 * either the old contents or the new. CurrentStorePaths names the file and its lock; the caller
 * then takes a StoreLock and calls LoadStore or SaveStore while it lives, as neither checks for
 * the lock itself. The lock sits on a separate file because a save renames a new file over the
 * store, and a lock on the old one would go with it.
 */
#include "toolkit/registry/Store.h"
#include "SwatchlyIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit::registry {

namespace {

constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr std::string_view kTempSuffix = ".tmp-";
// Another instance holds the lock for the few milliseconds of a save; longer, and something else
// holds it, which must not keep the program from starting or ending. A save waits longer than a
// read: the holder may be flushing its own save to a busy disk, and what is lost is the user's.
constexpr int kReadLockWaitMilliseconds = 1000;
constexpr int kWriteLockWaitMilliseconds = 3000;
constexpr int kLockPollMilliseconds = 20;

// Trouble with permissions or with what stands at the path becomes access denied; anything not
// listed, such as a full disk (ENOSPC), counts as a write fault.
LONG ErrorFromErrno(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EEXIST:
    case ELOOP:
    case ENOENT:
        return ERROR_ACCESS_DENIED;
    case ETIMEDOUT:
        return ERROR_LOCK_VIOLATION;
    default:
        return ERROR_WRITE_FAULT;
    }
}

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // pw_dir points into buf, so it is copied into the returned string before buf goes. A failed
    // lookup gives an empty string, which CurrentStorePaths turns into no paths at all.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Creates dir and its missing parents; 0 or an errno.
int MakeDirectories(const std::string& dir)
{
    // Starting at 1 skips the root slash: /home/u/.config is made as /home, /home/u, then the
    // whole path, where find returns npos and the loop ends after that last mkdir.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    // mkdir also says EEXIST for a plain file, so only this check tells a folder from something
    // else in its place.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// O_NOFOLLOW makes a symbolic link at the lock path fail with ELOOP instead of locking whatever it
// points to.
int OpenLockFile(const std::string& path, int flags)
{
    for (;;) {
        int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// 0, ETIMEDOUT when another holds the lock past the wait, or an errno.
int Lock(int fd, int waitMilliseconds)
{
    // Polls with LOCK_NB because a blocking flock has no time limit. The lock is tried before the
    // time is checked, so even a wait of 0 gets one attempt.
    for (int waited = 0;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (waited >= waitMilliseconds)
            return ETIMEDOUT;
        timespec pause{0, kLockPollMilliseconds * 1000000L};
        nanosleep(&pause, nullptr);
        waited += kLockPollMilliseconds;
    }
}

std::string Parent(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file a path names once symbolic links are followed: a store kept elsewhere and linked into
// place is replaced there, and the link stays. A link to nothing yet names the file it will be.
std::string Target(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        // One byte more than the link's length, so a result that fills the buffer shows that the
        // link grew since lstat and may be cut off.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
            return current;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: /a/reg pointing to ../b/reg
        // becomes /a/../b/reg.
        current = link.front() == '/' ? link : Parent(current) + "/" + link;
    }
    return current; // a loop of links: the rename fails and says why
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReadAll(int fd, std::string& out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

FILETIME FileTimeOf(const struct stat& st)
{
    // 100-nanosecond steps since 1601, as the platform counts.
    constexpr std::uint64_t kEpochOffset = 11644473600ull;
    // Worked through: 1 s and 500 ns after the Unix epoch give (1 + 11644473600) * 10000000 + 5 =
    // 116444736010000005, which is then split into low and high 32 bits.
    std::uint64_t t = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kEpochOffset) * 10000000ull +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

std::string AsideName(const std::string& file)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = file + ".broken-" + stamp;
    std::string name = base;
    struct stat st {};
    // A rename would silently replace a file set aside in the same second, so a taken name gets
    // -2, -3 and so on.
    for (int n = 2; lstat(name.c_str(), &st) == 0; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// Temporary files are only ever open while their writer holds the lock; one found under the lock
// was left by a writer that died.
void RemoveStaleTemporaries(const std::string& file)
{
    DIR* d = opendir(Parent(file).c_str());
    if (!d)
        return;
    // For registry.reg this matches registry.reg.tmp- and whatever follows, which leaves the
    // store, its .lock and the .broken- files alone.
    const std::string prefix = BaseName(file) + std::string(kTempSuffix);
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.substr(0, prefix.size()) == prefix)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

void ReportSaveFailure(const StorePaths& paths, const char* step, int err)
{
    std::fprintf(stderr, SWATCHLY_COMMAND ": could not save the settings to %s (%s: %s); the previous file is kept\n",
                 paths.File.c_str(), step, std::strerror(err));
}

} // namespace

std::optional<StorePaths> CurrentStorePaths()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home = HomeDirectory();
        if (home.empty())
            return std::nullopt;
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    StorePaths p;
    p.Dir = base + "/" SWATCHLY_SETTINGS_FOLDER;
    p.File = p.Dir + "/registry.reg";
    p.Lock = p.File + ".lock";
    return p;
}

StoreLock::~StoreLock()
{
    if (fd_ >= 0)
        close(fd_); // closing the last descriptor releases the lock
}

void StoreLock::AcquireForReading(const StorePaths& paths)
{
    int fd = OpenLockFile(paths.Lock, O_RDWR | O_CREAT);
    if (fd < 0)
        fd = OpenLockFile(paths.Lock, O_RDONLY);
    // Without a lock fd_ stays -1 and the caller goes on unlocked; the destructor then has nothing
    // to close.
    if (fd < 0)
        return;
    if (int err = Lock(fd, kReadLockWaitMilliseconds)) {
        close(fd);
        if (err == ETIMEDOUT)
            ReportOnce(SWATCHLY_COMMAND ": another program holds the lock on the settings in " + paths.File +
                       "; they are read without it");
        return;
    }
    fd_ = fd;
}

LONG StoreLock::AcquireForWriting(const StorePaths& paths)
{
    // The folder must be there before the lock file can be created in it. Reading skips this step,
    // so merely loading creates no folder.
    if (int err = MakeDirectories(paths.Dir))
        return ErrorFromErrno(err);
    int fd = OpenLockFile(paths.Lock, O_RDWR | O_CREAT);
    if (fd < 0)
        return ErrorFromErrno(errno);
    if (int err = Lock(fd, kWriteLockWaitMilliseconds)) {
        close(fd);
        return ErrorFromErrno(err);
    }
    // Set only once the lock is held. flock belongs to this open description, so a second
    // StoreLock on the same path waits for this one even within one process.
    fd_ = fd;
    return ERROR_SUCCESS;
}

namespace {
// Said once for each file, as the first read found them: a save reads the file again, by then in
// the order the store writes it.
void ReportPassedOver(const std::string& file, const std::vector<std::size_t>& lines)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(mutex);
    if (!told.insert(file).second)
        return;
    std::string numbers;
    for (const std::size_t line : lines)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
    std::fprintf(stderr,
                 SWATCHLY_COMMAND ": in the settings in %s, %s %s cannot be read; passed over, and kept as %s\n",
                 file.c_str(), lines.size() == 1 ? "line" : "lines", numbers.c_str(),
                 lines.size() == 1 ? "it stands" : "they stand");
}
} // namespace

LoadResult LoadStore(const StorePaths& paths)
{
    LoadResult result;
    // Non-blocking, so a FIFO put in the file's place cannot hang the program.
    int fd = open(paths.File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file, or no folder for it, is an ordinary first start: the result keeps its default,
        // Missing, with an empty tree. A link whose target does not exist lands here too.
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        ReportOnce(SWATCHLY_COMMAND ": cannot read the settings in " + paths.File + " (" + std::strerror(errno) +
                   "); they are left untouched and will not be saved");
        result.State = LoadState::Unreadable;
        return result;
    }
    // All checks go through the open descriptor, so type, time and bytes belong to the same file
    // even if the path is renamed over meanwhile. errno is turned into text before close can
    // change it.
    struct stat st {};
    std::string bytes;
    std::string problem;
    if (fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        problem = "not a regular file";
    else if (!ReadAll(fd, bytes))
        problem = std::strerror(errno);
    close(fd);
    if (!problem.empty()) {
        ReportOnce(SWATCHLY_COMMAND ": cannot read the settings in " + paths.File + " (" + problem +
                   "); they are left untouched and will not be saved");
        result.State = LoadState::Unreadable;
        return result;
    }
    ParseOutcome parsed = ParseText(bytes);
    if (parsed.Error.empty()) {
        if (!parsed.PassedOver.empty())
            ReportPassedOver(paths.File, parsed.PassedOver);
        result.Keys = std::move(parsed.Keys);
        result.State = LoadState::Loaded;
        result.WriteTime = FileTimeOf(st);
        return result;
    }
    std::string why = parsed.Error + " at line " + std::to_string(parsed.ErrorLine);
    // The target is renamed rather than the link, so the link stays and the next save creates a
    // new file where it points.
    const std::string target = Target(paths.File);
    std::string aside = AsideName(target);
    if (rename(target.c_str(), aside.c_str()) == 0) {
        std::fprintf(stderr,
                     SWATCHLY_COMMAND ": the settings in %s could not be read (%s); kept as %s, starting afresh\n",
                     paths.File.c_str(), why.c_str(), aside.c_str());
        result.State = LoadState::SetAside;
        return result;
    }
    ReportOnce(SWATCHLY_COMMAND ": the settings in " + paths.File + " could not be read (" + why + ") nor set aside (" +
               std::strerror(errno) + "); they are left untouched and will not be saved");
    // The caller has to honour this state, as SaveStore does not look at it and would replace the
    // file.
    result.State = LoadState::Unreadable;
    return result;
}

LONG SaveStore(const StorePaths& paths, const Tree& keys)
{
    std::string text = FormatText(keys);
    const std::string target = Target(paths.File);
    const std::string dir = Parent(target);
    RemoveStaleTemporaries(target);
    // Staying in the target's folder keeps the rename within one file system, where it is atomic.
    // mkostemp fills in the six X in place, so tmp then holds the real name.
    std::string tmp = target + std::string(kTempSuffix) + "XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        ReportSaveFailure(paths, "creating a temporary file", err);
        return ErrorFromErrno(err);
    }
    struct stat old {};
    // mkostemp creates the file with mode 0600; an existing store passes its own permissions on,
    // and a new one stays private to the user. The mask drops the file type: 0100644 becomes 0644.
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    // step names the first thing that failed and stops the rename. Flushing comes before it, as
    // otherwise a crash could leave the store's name on a file whose data never reached the disk.
    const char* step = nullptr;
    if (!WriteAll(fd, text))
        step = "writing";
    else if (fsync(fd) != 0)
        step = "flushing";
    // Saved before close can overwrite it; it means something only when step is set.
    int err = errno;
    if (close(fd) != 0 && !step) {
        step = "closing";
        err = errno;
    }
    if (!step && rename(tmp.c_str(), target.c_str()) != 0) {
        step = "renaming";
        err = errno;
    }
    if (step) {
        unlink(tmp.c_str());
        ReportSaveFailure(paths, step, err);
        return ErrorFromErrno(err);
    }
    CountReplacement();
    // Makes the rename itself durable; some file systems cannot sync a folder, which loses nothing.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)
            std::fprintf(stderr, SWATCHLY_COMMAND ": could not flush the folder %s (%s)\n", dir.c_str(),
                         std::strerror(errno));
        close(dirFd);
    }
    return ERROR_SUCCESS;
}

bool StoreWritable(const StorePaths& paths)
{
    struct stat st {};
    const int found = stat(paths.Dir.c_str(), &st) == 0 ? 0 : errno;
    if (found == ENOENT)
        return true; // the first write creates it, or says why not
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        ReportOnce(SWATCHLY_COMMAND ": the settings in " + paths.File + " cannot be saved (their folder: " +
                   std::strerror(found != 0 ? found : ENOTDIR) + "); changes will not be kept");
        return false;
    }
    // The replacement is made beside the file it replaces, wherever a link puts that.
    const std::string target = Target(paths.File);
    const std::string dir = Parent(target);
    const char* what = nullptr;
    // Replacing creates and renames entries in the folder, hence W_OK with X_OK. A rename ignores
    // the permissions of the file it replaces, so the file is tested as well, or a store marked
    // read-only would be overwritten.
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT)
        what = "its folder";
    else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        what = "the file";
    if (!what)
        return true;
    ReportOnce(SWATCHLY_COMMAND ": the settings in " + paths.File + " are read-only (" + what + ": " +
               std::strerror(errno) + "); changes will not be kept");
    return false;
}

void ReportOnce(const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> guard(mutex);
    // The whole text is the key: the same file failing for another reason is said again.
    if (said.insert(message).second)
        std::fprintf(stderr, "%s\n", message.c_str());
}

} // namespace toolkit::registry
