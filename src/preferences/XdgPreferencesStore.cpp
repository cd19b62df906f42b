/*
 * Loads and saves the settings document as a single file, and moves aside a document it cannot use
 * instead of overwriting it. The constructor settles the path once; load() then records what it
 * found in locked_ or oversized_, and save() acts on those flags, so load() has to run before the
 * first save for them to protect an existing document. A save resolves the file to replace,
 * creates its folder, writes and syncs a temporary file beside it and renames that over the
 * target. An unreadable file or a failed save leaves a message in problem_, which the next
 * successful save clears.
 */
#include "preferences/XdgPreferencesStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace kalbex {

namespace {

namespace fs = std::filesystem;

// Both searches for a free ".unreadable" name give up after this number, so a folder full of
// copies ends in a failure and not in an endless search.
constexpr int maxPreservedCopies = 1000;

// Owns one descriptor and closes it at the end of its scope, so early returns need no cleanup. A
// negative number means that opening failed, which callers test through operator bool. Copying is
// deleted because two owners would close the same number twice.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closing reports late write errors of some file systems.
    bool close() {
        // Cleared before the close so that the destructor does not close the number again, even
        // after an error; by then it may belong to another file.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// A relative or empty value counts as unset: XDG_CONFIG_HOME=conf with HOME=/home/u gives
// /home/u/.config. When neither variable is absolute there is no folder at all.
std::optional<fs::path> configFolder(const XdgPreferencesStore::Environment& environment) {
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg);
    }
    if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) {
        return fs::path(*home) / ".config";
    }
    return std::nullopt;
}

}  // namespace

// The password database is asked only when HOME is unset; a HOME set to an empty string is
// returned as it is, and configFolder then turns it down. Both results are copied because getenv
// and getpwuid keep ownership of what they point to.
std::optional<std::string> XdgPreferencesStore::processVariable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    if (name == "HOME") {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
            return std::string(entry->pw_dir);
        }
    }
    return std::nullopt;
}

namespace {

// write may take only part of the data: if it accepts 400 of 1000 bytes, the loop goes on with the
// other 600. A call interrupted by a signal is repeated; another error ends the loop with errno
// left for the caller's message.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The mode is set before fsync so that contents and mode are both flushed before the caller
// renames the file. The chain stops at the first failure, which keeps its errno and leaves a
// descriptor that is still open to the destructor.
bool writeAndSync(FileDescriptor& file, std::string_view bytes, mode_t mode = 0600) {
    return writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0 &&
           file.close();
}

// Makes a rename or a new name in the folder durable; best effort, the change itself has happened.
void syncFolder(const fs::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.get());
    }
}

// Creates missing folders readable by their owner only, as the XDG base directories ask.
bool makeFolders(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // mkdir also answers EEXIST when a plain file has the name, so the final path is checked to be
    // a folder.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string unreadableMessage(const fs::path& path, const std::string& why) {
    return "Kalbex could not read its settings file " + path.string() + " (" + why +
           "). The file is left as it is; changes made now last until Kalbex quits.";
}

std::string unsavedMessage(const fs::path& path, const std::string& why) {
    return "Settings could not be saved to " + path.string() + " (" + why + ").";
}

// The temporary files of a save are named like mkostemp's: ".preferences.json." and six characters.
bool isTemporaryName(const std::string& name, const std::string& document) {
    // For preferences.json the prefix is 18 characters long, so a match has exactly 24, the last
    // six being letters or digits.
    const std::string prefix = "." + document + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Moves a file to a new name without ever replacing what is there.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    // Callers rely on errno being EEXIST when the name is taken; the flag and the hard link both
    // report it that way.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

XdgPreferencesStore::XdgPreferencesStore() : XdgPreferencesStore(Environment(processVariable)) {}

XdgPreferencesStore::XdgPreferencesStore(const Environment& environment) {
    // Without a folder path_ stays empty, which the other methods test before they touch the disk.
    if (auto folder = configFolder(environment)) {
        path_ = *folder / "kalbex" / "preferences.json";
        removeStaleTemporaries();
    }
}

void XdgPreferencesStore::removeStaleTemporaries() const {
    // A save in progress elsewhere (another instance) keeps its file for well under a minute.
    constexpr auto stale = std::chrono::minutes(1);
    const fs::path folder = path_.parent_path();
    const std::string document = path_.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        // lstat does not follow links, so a symbolic link with a matching name is skipped, as are
        // folders and files of other users.
        if (!isTemporaryName(name, document) || ::lstat(it->path().c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            continue;
        }
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
        if (std::chrono::system_clock::now() - modified > stale) {
            ::unlink(it->path().c_str());
        }
    }
}

std::optional<std::string> XdgPreferencesStore::load() const {
    if (path_.empty()) {
        return std::nullopt;
    }
    // lstat looks at the name itself. ENOENT means there is no document yet, so saving stays
    // allowed; after another error a document may well exist, so the store locks itself.
    struct stat link {};
    if (::lstat(path_.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            problem_ = unreadableMessage(path_, reason(errno));
            locked_ = true;
        }
        return std::nullopt;
    }
    // Non-blocking so that a FIFO in the file's place cannot hang the program at start.
    FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        // A link to nothing holds no settings; saving through it is refused later.
        if (errno != ENOENT) {
            problem_ = unreadableMessage(path_, reason(errno));
            locked_ = true;
        }
        return std::nullopt;
    }
    // Examines the opened file and not the path, so the answers hold for the very file that is
    // read, even if the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        problem_ = unreadableMessage(path_, reason(errno));
        locked_ = true;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        problem_ = unreadableMessage(path_, "not a regular file");
        locked_ = true;
        return std::nullopt;
    }
    // A document of exactly maxDocumentSize is still read. An oversized one sets no problem_ and
    // does not lock the store, because save() can move it out of the way.
    if (static_cast<std::uintmax_t>(info.st_size) > maxDocumentSize) {
        oversized_ = true;
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            problem_ = unreadableMessage(path_, reason(errno));
            locked_ = true;
            return std::nullopt;
        }
        if (count == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
        if (bytes.size() > maxDocumentSize) {
            // Grew while being read.
            oversized_ = true;
            return std::nullopt;
        }
    }
}

// Asked again for each save, since the name may have become a link or something else since the
// last one. A missing document is fine: the save creates it.
std::optional<fs::path> XdgPreferencesStore::writableTarget() {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return path_;
        }
        problem_ = unsavedMessage(path_, reason(errno));
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) {
        return path_;
    }
    if (!S_ISLNK(info.st_mode)) {
        problem_ = unsavedMessage(path_, "not a regular file");
        return std::nullopt;
    }
    // A document linked from elsewhere (a dotfiles folder) is replaced where it really lives, so
    // the link survives; only when that is a regular file, or the one we just moved aside.
    std::error_code error;
    fs::path target = fs::weakly_canonical(path_, error);
    if (error) {
        problem_ = unsavedMessage(path_, error.message());
        return std::nullopt;
    }
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0 ? S_ISREG(targetInfo.st_mode)
                                                 : errno == ENOENT && movedLinkTarget_ == target) {
        return target;
    }
    problem_ = unsavedMessage(path_, "a link to something other than a regular file");
    return std::nullopt;
}

bool XdgPreferencesStore::save(const std::string& bytes) {
    if (path_.empty()) {
        problem_ = "Settings could not be saved: no configuration folder (set HOME or XDG_CONFIG_HOME).";
        return false;
    }
    // problem_ keeps the message from load(). Nothing here clears locked_, so the refusal lasts as
    // long as the store does.
    if (locked_) {
        return false;
    }
    std::optional<fs::path> target = writableTarget();
    if (!target) {
        return false;
    }
    fs::path folder = target->parent_path();
    if (!makeFolders(folder)) {
        problem_ = unsavedMessage(path_, reason(errno));
        return false;
    }
    // Has to come before the rename below, which would replace the large document. The flag is
    // cleared only once the move has succeeded, so a failed move is tried again at the next save.
    if (oversized_) {
        if (!moveAside(*target)) {
            return false;
        }
        oversized_ = false;
    }
    // A linked file keeps its mode; our own file is private.
    mode_t mode = 0600;
    struct stat existing {};
    if (*target != path_ && ::stat(target->c_str(), &existing) == 0) {
        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
        mode = existing.st_mode & 07777;
    }
    // The temporary file shares the folder so that the rename is atomic: a reader sees the old
    // document or the new one, never a part.
    std::string name = ".";
    name += target->filename().string();
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();
    // mkostemp writes the chosen characters over the X's in temporary, so the rename and the
    // unlink below use the real name.
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        problem_ = unsavedMessage(path_, reason(errno));
        return false;
    }
    // The rename comes last, after the data is synced and the file closed, so a failure before it
    // leaves the old document untouched.
    if (!writeAndSync(file, bytes, mode) || ::rename(temporary.c_str(), target->c_str()) != 0) {
        problem_ = unsavedMessage(path_, reason(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    movedLinkTarget_.reset();
    problem_.reset();
    return true;
}

// Tries the names in order until one is free. The copy stays in the document's own folder, so this
// is a plain rename and the size of the document does not matter.
bool XdgPreferencesStore::moveAside(const fs::path& document) {
    fs::path folder = document.parent_path();
    std::string base = document.filename().string() + ".unreadable";
    for (int number = 1; number <= maxPreservedCopies; ++number) {
        fs::path copy = folder / (number == 1 ? base : base + "." + std::to_string(number));
        if (renameNoReplace(document, copy)) {
            syncFolder(folder);
            if (document != path_) {
                movedLinkTarget_ = document;
            }
            return true;
        }
        // Only a taken name is worth another number; another error would most likely repeat, so it
        // ends the search and is reported.
        if (errno != EEXIST) {
            break;
        }
    }
    problem_ = unsavedMessage(path_, "the unreadable settings could not be moved aside: " + reason(errno));
    return false;
}

// Returns true only when the content is kept under another name. The bytes are used only if the
// document has vanished; otherwise the file itself is moved.
bool XdgPreferencesStore::preserveUnreadable(const std::string& bytes) {
    if (path_.empty() || locked_) {
        return false;
    }
    std::optional<fs::path> target = writableTarget();
    if (!target) {
        return false;
    }
    if (fs::exists(*target)) {
        return moveAside(*target);
    }
    fs::path folder = path_.parent_path();
    std::string base = path_.filename().string() + ".unreadable";
    for (int number = 1; number <= maxPreservedCopies; ++number) {
        fs::path copy = folder / (number == 1 ? base : base + "." + std::to_string(number));
        // O_EXCL: an earlier copy is never replaced.
        FileDescriptor file(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // A half-written copy is deleted so that it neither passes for the user's settings nor
        // uses up a name.
        if (!writeAndSync(file, bytes)) {
            ::unlink(copy.c_str());
            return false;
        }
        syncFolder(folder);
        return true;
    }
    return false;
}

}  // namespace kalbex
