#include "kernel/folder_names.h"

#include "kernel/host_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Listings kept at most; the oldest state is dropped wholesale beyond it.
constexpr size_t kMaxFolders = 64;

using FolderKey = std::pair<dev_t, ino_t>;

std::string Lower(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// What changes when an entry of the directory is added, removed or renamed.
struct Stamp {
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    nlink_t links = 0;

    bool operator==(const Stamp& other) const
    {
        return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec
            && size == other.size && links == other.links;
    }
};

// The host names that are one name ignoring case: the first one listed, and
// how many there are.
struct Spellings {
    std::string first;
    size_t count = 0;
};

struct Folder {
    Stamp stamp;
    std::unordered_map<std::string, Spellings> names; // by lower-case name

    void Add(const std::string& name)
    {
        Spellings& spellings = names[Lower(name)];
        if (spellings.count++ == 0)
            spellings.first = name;
    }
};

std::mutex g_mutex;
std::map<FolderKey, Folder> g_folders;

bool ReadStamp(int dirFd, FolderKey& key, Stamp& stamp)
{
    struct stat info;
    if (::fstat(dirFd, &info) != 0)
        return false;
    key = {info.st_dev, info.st_ino};
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.size = info.st_size;
    stamp.links = info.st_nlink;
    return true;
}

bool ListFolder(int dirFd, Folder& folder)
{
    HostFd listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listFd.IsOpen())
        return false;
    DIR* dir = ::fdopendir(listFd.Get());
    if (!dir)
        return false;
    listFd.Release(); // the stream owns it now: closedir closes it
    while (dirent* entry = ::readdir(dir))
        folder.Add(entry->d_name);
    ::closedir(dir);
    return true;
}

// The kept name for `lowered` when the listing of `key` is still current:
// true with the name ("" for none); false when the folder must be listed.
bool FindKept(int dirFd, const FolderKey& key, const Stamp& stamp, const std::string& lowered, std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto folder = g_folders.find(key);
    if (folder == g_folders.end() || !(folder->second.stamp == stamp))
        return false;
    auto found = folder->second.names.find(lowered);
    if (found == folder->second.names.end()) {
        name.clear();
        return true;
    }
    // A name removed since the listing within the same time stamp is listed again.
    struct stat entry;
    if (::fstatat(dirFd, found->second.first.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    name = found->second.first;
    return true;
}

} // namespace

std::string FindNameIgnoringCase(int dirFd, const std::string& wanted)
{
    FolderKey key;
    Stamp stamp;
    if (!ReadStamp(dirFd, key, stamp))
        return {};
    std::string lowered = Lower(wanted);
    std::string name;
    if (FindKept(dirFd, key, stamp, lowered, name))
        return name;
    // The stamp was read before the listing, so a change during it is seen next time.
    Folder folder;
    folder.stamp = stamp;
    if (!ListFolder(dirFd, folder))
        return {};
    auto found = folder.names.find(lowered);
    if (found != folder.names.end())
        name = found->second.first;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folders.size() >= kMaxFolders)
        g_folders.clear();
    g_folders[key] = std::move(folder);
    return name;
}

namespace {

// Applies a change this process made to directory `dirFd` to its kept
// listing and takes the directory's new stamp. `change` returns false when
// the listing can no longer be trusted, which drops it.
template <class Change>
void NoteChange(int dirFd, Change change)
{
    FolderKey key;
    Stamp stamp;
    if (!ReadStamp(dirFd, key, stamp))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto folder = g_folders.find(key);
    if (folder == g_folders.end())
        return;
    if (!change(folder->second)) {
        g_folders.erase(folder);
        return;
    }
    folder->second.stamp = stamp;
}

bool AddCreated(Folder& folder, const std::string& name)
{
    Spellings& spellings = folder.names[Lower(name)];
    // A rename over the first spelling leaves the names as they were; over
    // another one it may count that spelling twice, which only makes a later
    // removal drop the listing.
    if (spellings.count > 0 && spellings.first == name)
        return true;
    if (spellings.count++ == 0)
        spellings.first = name;
    return true;
}

// False when the listing can no longer be trusted.
bool DropRemoved(Folder& folder, const std::string& name)
{
    auto found = folder.names.find(Lower(name));
    if (found == folder.names.end())
        return true;
    if (--found->second.count == 0) {
        folder.names.erase(found);
        return true;
    }
    // Another spelling is left; which one the host lists first is not known
    // without listing it again.
    return found->second.first != name;
}

} // namespace

void NoteNameCreated(int dirFd, const std::string& name)
{
    NoteChange(dirFd, [&name](Folder& folder) { return AddCreated(folder, name); });
}

void NoteNameRemoved(int dirFd, const std::string& name)
{
    NoteChange(dirFd, [&name](Folder& folder) { return DropRemoved(folder, name); });
}

void NoteNameRenamed(int fromDirFd, const std::string& from, int toDirFd, const std::string& to)
{
    if (fromDirFd != toDirFd) {
        NoteNameRemoved(fromDirFd, from);
        NoteNameCreated(toDirFd, to);
        return;
    }
    NoteChange(fromDirFd, [&](Folder& folder) { return DropRemoved(folder, from) && AddCreated(folder, to); });
}
