#include "preferences/XdgPreferencesStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace kalbex {

namespace {

namespace fs = std::filesystem;

constexpr int maxPreservedCopies = 1000;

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
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::optional<fs::path> configFolder(const XdgPreferencesStore::Environment& environment) {
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg);
    }
    if (auto home = environment("HOME"); home && fs::path(*home).is_absolute()) {
        return fs::path(*home) / ".config";
    }
    return std::nullopt;
}

std::optional<std::string> processVariable(const std::string& name) {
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

bool writeAndSync(FileDescriptor& file, std::string_view bytes) {
    return writeAll(file.get(), bytes) && ::fchmod(file.get(), 0600) == 0 && ::fsync(file.get()) == 0 &&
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
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A document linked from elsewhere (a dotfiles folder) is replaced where it really lives, so the link
// survives.
fs::path replacementTarget(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        fs::path target = fs::canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

}  // namespace

XdgPreferencesStore::XdgPreferencesStore() : XdgPreferencesStore(Environment(processVariable)) {}

XdgPreferencesStore::XdgPreferencesStore(const Environment& environment) {
    if (auto folder = configFolder(environment)) {
        path_ = *folder / "kalbex" / "preferences.json";
    }
}

std::optional<std::string> XdgPreferencesStore::load() const {
    if (path_.empty()) {
        return std::nullopt;
    }
    // Non-blocking so that a FIFO in the file's place cannot hang the program at start.
    FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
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
            return std::nullopt;
        }
        if (count == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

bool XdgPreferencesStore::save(const std::string& bytes) {
    if (path_.empty()) {
        return false;
    }
    fs::path target = replacementTarget(path_);
    fs::path folder = target.parent_path();
    if (!makeFolders(folder)) {
        return false;
    }
    // The temporary file shares the folder so that the rename is atomic: a reader sees the old
    // document or the new one, never a part.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        return false;
    }
    if (!writeAndSync(file, bytes) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

bool XdgPreferencesStore::preserveUnreadable(const std::string& bytes) {
    if (path_.empty()) {
        return false;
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
