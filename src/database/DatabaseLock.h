#pragma once
// The life-long claim a running Brantel holds on its main test database.
//
// SQLite locks a file only while a transaction runs, so two programs could
// both use one database as their main file. A running Brantel therefore holds
// an advisory lock (flock) on its main database from start-up to exit; a
// second instance that cannot take it stops before writing anything. The
// lock is independent of SQLite's own byte-range locks, and compaction hands
// it over to the new file before the rename, so there is no moment when the
// file is unclaimed.
#include <string>

namespace brantel::DatabaseLock {

enum class Result { Acquired, AlreadyHeld, HeldElsewhere, Failed };

// Takes the lock on path for this process (replacing a lock held on another
// path). Missing file: Failed.
Result Acquire(const std::string& path);
// True when this process holds the lock on path.
bool HeldFor(const std::string& path);
// True when another process holds the lock on path (probes without keeping it).
bool HeldByOther(const std::string& path);
void Release();

// Compaction: before the new file is renamed over the locked one,
// BeginTransfer locks the new file too (false when it cannot); after the
// rename FinishTransfer(true) lets the old file go, FinishTransfer(false)
// drops the new lock and keeps the old one. Without a lock on finalPath
// both do nothing.
bool BeginTransfer(const std::string& newFilePath, const std::string& finalPath);
void FinishTransfer(bool renamed);

// Changing the main database: BeginSwitch takes the lock on the new file
// while the old one is still held (Acquired, or AlreadyHeld when path is the
// file held now); FinishSwitch(true) then lets the old file go and keeps the
// new one, FinishSwitch(false) lets the new one go and keeps the old.
Result BeginSwitch(const std::string& path);
void FinishSwitch(bool keepNew);

// The claim of a tool (brantel-cli) that writes into a database file for a
// moment: shared, so tools can work side by side, but never beside a running
// program's life-long lock, and a program that starts meanwhile finds the
// file in use. HeldByProgram() tells that the claim was refused; a missing
// file is not claimed (and not refused).
class WriterClaim {
public:
    explicit WriterClaim(const std::string& path);
    ~WriterClaim();
    WriterClaim(const WriterClaim&) = delete;
    WriterClaim& operator=(const WriterClaim&) = delete;
    bool HeldByProgram() const { return heldByProgram_; }

private:
    int fd_ = -1;
    bool heldByProgram_ = false;
};

}  // namespace brantel::DatabaseLock
