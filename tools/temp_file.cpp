#include "temp_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The one temporary file open at a time, where a signal handler can read it: a fixed buffer, and a
// flag set only while the buffer holds a whole path.
char pendingPath[4096];
volatile sig_atomic_t pending = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[2];
bool installed[2] = {false, false};

// Only async-signal-safe calls: unlink, sigaction, raise. The signal then does what it would have
// done without the handler.
void removePendingAndReraise(int signal) {
    if (pending) unlink(pendingPath);
    for (int i = 0; i < 2; ++i)
        if (kCleanupSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    raise(signal);
}

void installCleanup() {
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        sigaction(kCleanupSignals[i], nullptr, &current);
        // A signal the process ignores (a job started in the background) or handles itself is left
        // to it.
        if (current.sa_handler != SIG_DFL) continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = removePendingAndReraise;
        sigemptyset(&cleanup.sa_mask);
        for (int s : kCleanupSignals) sigaddset(&cleanup.sa_mask, s);
        installed[i] = sigaction(kCleanupSignals[i], &cleanup, &previousActions[i]) == 0;
    }
}

void removeCleanup() {
    for (int i = 0; i < 2; ++i)
        if (installed[i]) sigaction(kCleanupSignals[i], &previousActions[i], nullptr), installed[i] = false;
}

}  // namespace

TempFile::TempFile(const std::string& t) : target(t) {
    path = target + ".tmp-" + std::to_string(getpid());
    // A path too long for the buffer is too long to open as well.
    if (path.size() < sizeof pendingPath) {
        std::memcpy(pendingPath, path.c_str(), path.size() + 1);
        pending = 1;
        installCleanup();
    }
    file = std::fopen(path.c_str(), "wb");
}

TempFile::~TempFile() {
    if (file) {
        std::fclose(file);
        std::remove(path.c_str());
    }
    pending = 0;
    removeCleanup();
}

std::string TempFile::commit() {
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    if (!ok || std::rename(path.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(path.c_str());
        return "cannot write " + target + ": " + why;
    }
    return "";
}
