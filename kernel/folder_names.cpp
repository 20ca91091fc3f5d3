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

struct Folder {
    Stamp stamp;
    std::unordered_map<std::string, std::string> names; // lower-case name -> first host name listed
};

std::mutex g_mutex;
std::map<FolderKey, Folder> g_folders;

std::string Lower(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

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
        folder.names.emplace(Lower(entry->d_name), entry->d_name);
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
    if (::fstatat(dirFd, found->second.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    name = found->second;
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
        name = found->second;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folders.size() >= kMaxFolders)
        g_folders.clear();
    g_folders[key] = std::move(folder);
    return name;
}

void NoteNameCreated(int dirFd, const std::string& name)
{
    FolderKey key;
    Stamp stamp;
    if (!ReadStamp(dirFd, key, stamp))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto folder = g_folders.find(key);
    if (folder == g_folders.end())
        return;
    folder->second.names.emplace(Lower(name), name);
    folder->second.stamp = stamp;
}
