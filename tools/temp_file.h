// A file written under a temporary name beside its target and renamed into place once complete, so
// that no reader ever finds half a frame under the target's name. An interrupt (SIGINT) or a
// termination request (SIGTERM) while it is open removes the temporary file before the process ends
// as the signal asks.
#pragma once

#include <cstdio>
#include <string>

struct TempFile {
    std::string target, path;  // path: target + ".tmp-" + the process id
    FILE* file = nullptr;      // null when the file could not be created

    explicit TempFile(const std::string& target);
    ~TempFile();  // removes the temporary file unless it was committed
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Closes the file and renames it to the target: an empty string, or what went wrong (the
    // temporary file is then removed).
    std::string commit();
};
