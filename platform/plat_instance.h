// Single instance: a running program that owns a window class can be found by
// another process of the same user and asked to bring its window forward or to
// close it. The claim is a lock file and a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR, else /tmp/draxil-<uid>), named after the class.
#pragma once

// Claims the class for this process; false when another live process holds it.
// Called by platClassRegister; the claim ends with platClassUnregister or the process.
bool platInstanceClaim(const char* className);
void platInstanceRelease(const char* className);

// Another process's window of that class: 0 none, 1 found.
int platInstanceFind(const char* className);
// Asks it to restore and raise its window; true when it answered.
bool platInstanceActivate(const char* className);
// Asks it to close its window (a close message to its main window); true when it answered.
bool platInstanceClose(const char* className);

// Serves the requests of other instances: called by the message queue whenever
// it is looked at; requests become messages or window calls on this process.
void platInstancePoll();
