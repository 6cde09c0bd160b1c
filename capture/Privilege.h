#pragma once

#include <optional>
#include <string>
#include <sys/capability.h>

// Capturing needs CAP_NET_RAW, which only socket creation checks. main() calls
// AcquireCaptureSocketEarly() and then DropAllPrivileges() before the windowing
// toolkit is loaded, so no code chosen through the environment ever runs with
// the capability.

// Creates the capture socket now, while the capability is held, and keeps it
// (or the failure) for the capture to take later.
void AcquireCaptureSocketEarly();

// Clears every capability set (effective, permitted, inheritable, ambient and,
// where allowed, the bounding set), forbids gaining any again through exec and
// makes the process undumpable, so that no other process of the same user can
// trace it or take its capture socket. Started by root through sudo or pkexec,
// it first becomes the invoking user (supplementary groups cleared); started by
// root otherwise, it warns on stderr that it keeps uid 0. Exits when the
// invoking user is named but cannot be switched to, and when any step of the
// drop fails: a line on stderr names the step, and the program ends with
// status 1 before any toolkit code could run holding a privilege.
void DropAllPrivileges();

// The system calls whose failure would leave a privilege in place. Tests put
// failing ones in; the program uses SystemPrivilegeCalls().
struct PrivilegeCalls
{
    cap_t (*capInit)();
    int (*capSetProc)(cap_t caps);
    int (*prctl)(int option, unsigned long value);
};
const PrivilegeCalls& SystemPrivilegeCalls();

// DropAllPrivileges() through the given calls; ends the program as it does.
void DropAllPrivileges(const PrivilegeCalls& calls);

// For the capture backend: the socket made at start-up, handed over once.
// nullopt: none was attempted, create one now; -1: the attempt failed.
std::optional<int> TakeEarlyCaptureSocket();

// A packet socket made with protocol 0: it receives nothing until it is bound
// with a protocol other than 0 (binding with 0 keeps the protocol it has).
// Returns -1 with errno set on failure.
int CreateQuietPacketSocket();
