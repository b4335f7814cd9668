// The registry calls of the program on a file-backed store.
//
// Keys are created in the file at once. Values set through a handle wait with the handle and reach
// the file when it is closed, in one replacement of the file, after the file has been read again
// under the lock: a save of several values is one write, and two instances never undo each other's
// values. Until then they are seen by every handle of this process.
#include "toolkit/Win32.h"
#include "toolkit/core/Backend.h"
#include "toolkit/registry/Counters.h"
#include "toolkit/registry/Store.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace toolkit::registry {

namespace {

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

struct OpenedKey {
    std::optional<StorePaths> Paths; // the store the key lives in; nothing when no home is known
    std::string Path;                // full path, root first
    REGSAM Access = 0;
    bool Predefined = false;
};

struct PendingWrite {
    std::uintptr_t Handle = 0;
    std::string StoreFile;
    std::string FoldedKey;
    std::string KeyPath;
    Value Data;
};

struct State {
    std::mutex Mutex;
    std::map<std::uintptr_t, OpenedKey> Handles;
    std::uintptr_t NextHandle = 0x100; // never reused, so a closed handle stays invalid
    std::vector<PendingWrite> Pending;
    std::string CacheFile; // the store that Cache was read from
    LoadResult Cache;
    std::atomic<std::uint64_t> CloseCalls{0};
    std::atomic<std::uint64_t> FileReplacements{0};
    std::atomic<std::uint64_t> FailedSaves{0};
};

State& Registry()
{
    static State state;
    return state;
}

std::string_view PredefinedRoot(HKEY h)
{
    switch (reinterpret_cast<std::uintptr_t>(h)) {
    case 0x80000000u:
        return "HKEY_CLASSES_ROOT";
    case 0x80000001u:
        return "HKEY_CURRENT_USER";
    case 0x80000002u:
        return "HKEY_LOCAL_MACHINE";
    case 0x80000003u:
        return "HKEY_USERS";
    case 0x80000005u:
        return "HKEY_CURRENT_CONFIG";
    default:
        return {};
    }
}

LONG Resolve(State& s, HKEY h, OpenedKey& out)
{
    if (std::string_view root = PredefinedRoot(h); !root.empty()) {
        out.Paths = CurrentStorePaths();
        out.Path = std::string(root);
        out.Access = KEY_ALL_ACCESS;
        out.Predefined = true;
        return ERROR_SUCCESS;
    }
    auto it = s.Handles.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == s.Handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

// Sub-key paths are names joined by backslashes; they are only ever looked up in the tree.
LONG Join(const std::string& base, const char* subKey, std::string& out)
{
    out = base;
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::size_t depth = static_cast<std::size_t>(std::count(base.begin(), base.end(), '\\')) + 1;
    std::string_view rest = subKey;
    for (;;) {
        std::size_t end = rest.find('\\');
        std::string_view part = rest.substr(0, end);
        if (part.empty() || part.size() > kMaxKeyNameLength || !IsPrintableName(part) || ++depth > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        out += '\\';
        out += Utf8FromAnsi(part);
        if (end == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(end + 1);
    }
}

void Reload(State& s, const std::optional<StorePaths>& paths)
{
    s.Cache = LoadResult{};
    s.CacheFile.clear();
    if (!paths)
        return;
    StoreLock lock;
    lock.AcquireForReading(*paths);
    s.Cache = LoadStore(*paths);
    s.CacheFile = paths->File;
}

void EnsureCache(State& s, const std::optional<StorePaths>& paths)
{
    if (!paths || s.CacheFile != paths->File)
        Reload(s, paths);
}

HKEY NewHandle(State& s, OpenedKey key)
{
    std::uintptr_t id = s.NextHandle++;
    key.Predefined = false;
    s.Handles.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
}

// The values of a key as this process sees them: the store and, over it, the writes not yet saved.
Key EffectiveKey(const State& s, const OpenedKey& k)
{
    Key key;
    if (const Key* stored = FindKey(s.Cache.Keys, k.Path))
        key = *stored;
    key.Path = k.Path;
    std::string folded = Fold(k.Path);
    for (const PendingWrite& w : s.Pending)
        if (w.FoldedKey == folded && k.Paths && w.StoreFile == k.Paths->File)
            key.Set(w.Data);
    return key;
}

// Re-reads the store under the lock, applies the writes and replaces the file once.
LONG SaveOnce(State& s, const std::optional<StorePaths>& paths, const std::vector<PendingWrite>& writes)
{
    if (!paths) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": no home folder is known; the settings are not saved\n");
        return ERROR_ACCESS_DENIED;
    }
    if (!StoreWritable(*paths))
        return ERROR_ACCESS_DENIED; // said once already
    StoreLock lock;
    if (LONG e = lock.AcquireForWriting(*paths)) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": could not save the settings to %s (%s); the previous file is kept\n",
                     paths->File.c_str(),
                     e == ERROR_LOCK_VIOLATION ? "another program holds its lock" : "its folder cannot be written");
        return e;
    }
    LoadResult fresh = LoadStore(*paths);
    if (fresh.State == LoadState::Unreadable)
        return ERROR_ACCESS_DENIED; // reported by the load; the file is not ours to overwrite
    for (const PendingWrite& w : writes)
        EnsureKey(fresh.Keys, w.KeyPath).Set(w.Data);
    if (LONG e = SaveStore(*paths, fresh.Keys))
        return e;
    s.Cache = std::move(fresh);
    s.CacheFile = paths->File;
    return ERROR_SUCCESS;
}

LONG Save(State& s, const std::optional<StorePaths>& paths, const std::vector<PendingWrite>& writes)
{
    LONG e = SaveOnce(s, paths, writes);
    if (e != ERROR_SUCCESS)
        ++s.FailedSaves;
    return e;
}

} // namespace

Counters ReadCounters()
{
    return Counters{Registry().CloseCalls.load(), Registry().FileReplacements.load(), Registry().FailedSaves.load()};
}

void CountReplacement() { ++Registry().FileReplacements; }

} // namespace toolkit::registry

std::uint64_t toolkit::FailedSaves() { return registry::Registry().FailedSaves.load(); }

using namespace toolkit::registry;

namespace {
// What opening and creating share: the parent key, the full path below it, and the store read afresh.
LONG Locate(State& s, HKEY hKey, const char* lpSubKey, OpenedKey& key, std::string& path)
{
    if (LONG e = Resolve(s, hKey, key))
        return e;
    if (LONG e = Join(key.Path, lpSubKey, path))
        return e;
    Reload(s, key.Paths);
    return ERROR_SUCCESS;
}

// An open key that was opened with the access the call needs.
LONG ResolveFor(State& s, HKEY hKey, REGSAM access, OpenedKey& key)
{
    if (LONG e = Resolve(s, hKey, key))
        return e;
    return (key.Access & access) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Opening and creating differ only in what becomes of a key that is missing.
LONG OpenOrCreate(HKEY hKey, const char* lpSubKey, REGSAM samDesired, bool create, HKEY* phkResult,
                  DWORD* lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.Mutex);
    OpenedKey key;
    std::string path;
    if (LONG e = Locate(s, hKey, lpSubKey, key, path))
        return e;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (KeyExists(s.Cache.Keys, path)) {
        // A key the user may read but not write is opened all the same: what is set through it is
        // seen by this process, and the close says why it is not kept.
        if ((samDesired & kWriteAccess) && key.Paths)
            StoreWritable(*key.Paths);
    } else if (!create) {
        return ERROR_FILE_NOT_FOUND;
    } else {
        if (!(key.Access & KEY_CREATE_SUB_KEY) || !key.Paths || !StoreWritable(*key.Paths))
            return ERROR_ACCESS_DENIED;
        StoreLock lock;
        if (LONG e = lock.AcquireForWriting(*key.Paths)) {
            if (e == ERROR_LOCK_VIOLATION)
                ReportOnce(SWATCHLY_COMMAND ": another program holds the lock on the settings in " + key.Paths->File +
                           "; no key can be made there now");
            return e;
        }
        LoadResult fresh = LoadStore(*key.Paths);
        if (fresh.State == LoadState::Unreadable)
            return ERROR_ACCESS_DENIED;
        if (!KeyExists(fresh.Keys, path)) { // another instance may have made it meanwhile
            EnsureKey(fresh.Keys, path);
            if (LONG e = SaveStore(*key.Paths, fresh.Keys))
                return e;
            disposition = REG_CREATED_NEW_KEY;
        }
        s.Cache = std::move(fresh);
        s.CacheFile = key.Paths->File;
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    key.Path = path;
    key.Access = samDesired;
    *phkResult = NewHandle(s, std::move(key));
    return ERROR_SUCCESS;
}
} // namespace

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, HKEY* phkResult)
{
    return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD /*Reserved*/, char* /*lpClass*/, DWORD /*dwOptions*/,
                     REGSAM samDesired, const void* /*lpSecurityAttributes*/, HKEY* phkResult, DWORD* lpdwDisposition)
{
    return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCloseKey(HKEY hKey)
{
    State& s = Registry();
    ++s.CloseCalls;
    std::lock_guard<std::mutex> guard(s.Mutex);
    if (!PredefinedRoot(hKey).empty())
        return ERROR_SUCCESS;
    auto it = s.Handles.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (it == s.Handles.end())
        return ERROR_INVALID_HANDLE;
    OpenedKey key = std::move(it->second);
    s.Handles.erase(it);
    auto mine = std::stable_partition(
        s.Pending.begin(), s.Pending.end(),
        [id = reinterpret_cast<std::uintptr_t>(hKey)](const PendingWrite& w) { return w.Handle != id; });
    std::vector<PendingWrite> writes(std::make_move_iterator(mine), std::make_move_iterator(s.Pending.end()));
    s.Pending.erase(mine, s.Pending.end());
    if (writes.empty())
        return ERROR_SUCCESS;
    return Save(s, key.Paths, writes);
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData)
{
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.Mutex);
    OpenedKey key;
    if (LONG e = ResolveFor(s, hKey, KEY_QUERY_VALUE, key))
        return e;
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    EnsureCache(s, key.Paths);
    Key effective = EffectiveKey(s, key);
    const Value* v = effective.Find(Utf8FromAnsi(lpValueName ? lpValueName : ""));
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (lpType)
        *lpType = v->Type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    const std::string data = AnsiData(*v);
    DWORD size = static_cast<DWORD>(data.size());
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData)
        std::memcpy(lpData, data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                    DWORD cbData)
{
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.Mutex);
    OpenedKey key;
    if (LONG e = ResolveFor(s, hKey, KEY_SET_VALUE, key))
        return e;
    std::string name = lpValueName ? lpValueName : "";
    if (name.size() > kMaxValueNameLength || !IsPrintableName(name) || (!lpData && cbData > 0))
        return ERROR_INVALID_PARAMETER;
    PendingWrite w;
    w.Handle = reinterpret_cast<std::uintptr_t>(hKey);
    w.StoreFile = key.Paths ? key.Paths->File : std::string();
    w.FoldedKey = Fold(key.Path);
    w.KeyPath = key.Path;
    w.Data = ValueFromAnsi(
        name, dwType, cbData ? std::string_view(reinterpret_cast<const char*>(lpData), cbData) : std::string_view());
    if (key.Predefined) // a root handle is never closed: its writes are saved at once
        return Save(s, key.Paths, {w});
    s.Pending.push_back(std::move(w));
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
                      DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.Mutex);
    OpenedKey key;
    if (LONG e = ResolveFor(s, hKey, KEY_QUERY_VALUE, key))
        return e;
    if (lpReserved || (lpClass && !lpcchClass))
        return ERROR_INVALID_PARAMETER;
    if (lpClass) { // keys here have no class: the empty text
        if (*lpcchClass < 1)
            return ERROR_MORE_DATA;
        lpClass[0] = '\0';
    }
    if (lpcchClass)
        *lpcchClass = 0;
    EnsureCache(s, key.Paths);
    Key effective = EffectiveKey(s, key);
    DWORD subKeys = 0, maxSubKey = 0, maxName = 0, maxData = 0;
    // A sub-key is the first name below this key of any key held there.
    std::set<std::string_view> children;
    std::string prefix = Fold(key.Path) + '\\';
    for (auto it = s.Cache.Keys.lower_bound(prefix);
         it != s.Cache.Keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        std::string_view rest = std::string_view(it->second.Path).substr(prefix.size());
        rest = rest.substr(0, rest.find('\\'));
        if (children.insert(std::string_view(it->first).substr(prefix.size(), rest.size())).second) {
            ++subKeys;
            maxSubKey = std::max(maxSubKey, static_cast<DWORD>(AnsiFromUtf8(rest).size()));
        }
    }
    for (const Value& v : effective.Values()) {
        maxName = std::max(maxName, static_cast<DWORD>(AnsiFromUtf8(v.Name).size()));
        maxData = std::max(maxData, static_cast<DWORD>(AnsiData(v).size()));
    }
    if (lpcSubKeys)
        *lpcSubKeys = subKeys;
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = maxSubKey;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(effective.Values().size());
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = s.Cache.WriteTime;
    return ERROR_SUCCESS;
}
