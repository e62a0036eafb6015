// The recovery file: when a signal ends the editor while the text has
// unsaved changes, the text as it stands (the command loop's working line
// included) is written in the edited file's format next to it, under
// "<file>.save", or "<file>.save.1", "<file>.save.2", ... when that name is
// taken: an existing file is never replaced. Where that directory takes no
// new file, the home directory does, and last $TMPDIR (or /tmp); a name
// that makes no recovery file (empty, a directory's, too long) gives
// "velm-<process id>.save".
//
// The writer works from state prepared beforehand with async-signal-safe
// calls only (open, write, fsync, close, no allocation), so it can run on
// the terminal's termination path and, in a child process, from a crash
// handler.
#pragma once

#include <cstdint>

#include "engine/fileerror.h"

struct EditState;
struct Session;

struct RecoveryResult {
  enum class Outcome { NothingToSave, Written, Failed };
  Outcome outcome = Outcome::NothingToSave;
  FileError error;             // of the attempt that counts when Failed
  const char* path = nullptr;  // the file written (static storage) when Written
};

// True when the text in memory differs from the file: the ModifiedFlag, or
// a working line edited but not yet stored back.
bool TextHasUnsavedChanges();

// Takes what the writer needs later and must not look up then (the home
// and temporary directories for the fallback places, the process id). Called by InstallRecovery; tests call
// it themselves.
void PrepareRecovery();

// Writes the recovery file if there are unsaved changes: next to the edited
// file, or in the home directory, or in the temporary directory.
RecoveryResult WriteRecoveryFile();

// The one line of standard error that says where the text went after
// `signal` ended the editor (nothing when there was nothing to save).
void ReportRecovery(int signal, const RecoveryResult& result);

// The termination hook: writes the recovery file and reports it. The
// terminal has already been given back when it runs.
void RecoverOnTermination(int signal);

// Prepares the writer, hands RecoverOnTermination to the terminal back end
// through `setTerminationHook`, and puts a crash handler in front of the
// terminal's own for SIGSEGV, SIGBUS, SIGFPE and SIGABRT: it writes the
// recovery file from a child process (a text damaged by the crash can
// then cost nothing but that child) before the terminal's handler gives
// the terminal back and the process dies of the signal. Call it once the
// terminal is open, so that its handlers are the ones chained to.
void InstallRecovery(void (*setTerminationHook)(void (*)(int)));

// The EditState of the command loop's run in progress, null between runs.
const EditState* LiveEditRun();
// The session whose text a recovery file holds (null: none); set while
// the program runs, read by the signal handlers.
void SetRecoveredSession(const Session* session);
const Session* RecoveredSessionNow();
